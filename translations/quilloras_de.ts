<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ABPeoplePickerNavigationController</name>
    <message>
        <source>All Contacts</source>
        <translation>Alle Kontakte</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No Contacts</source>
        <translation>Keine Kontakte</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>A contact&apos;s value without a label of its own: an e-mail address.</extracomment>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>phone</source>
        <extracomment>A contact&apos;s value without a label of its own: a phone number.</extracomment>
        <translation>Telefon</translation>
    </message>
</context>
<context>
    <name>BaseListViewDelegate</name>
    <message>
        <source>Delegate Missing</source>
        <translation>Inhalt fehlt</translation>
    </message>
</context>
<context>
    <name>ClientTexts</name>
    <message>
        <source>Stopped waiting for the server.</source>
        <translation>Das Warten auf den Server wurde beendet.</translation>
    </message>
    <message>
        <source>No server answers at %1.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8642.</extracomment>
        <translation>Unter %1 antwortet kein Server.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified, so nothing was sent to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 is the TLS library&apos;s own reason, in English.</extracomment>
        <translation>Das Zertifikat des Servers ließ sich nicht prüfen, daher wurde nichts an %1 gesendet (%2).</translation>
    </message>
    <message>
        <source>The connection to %1 ended before the server&apos;s reply was complete.</source>
        <extracomment>%1 is the server&apos;s host and port.</extracomment>
        <translation>Die Verbindung zu %1 brach ab, bevor die Antwort des Servers vollständig war.</translation>
    </message>
    <message>
        <source>The server did not answer for %1.</source>
        <extracomment>%1 is a time such as &quot;10 seconds&quot;.</extracomment>
        <translation>Der Server hat %1 lang nicht geantwortet.</translation>
    </message>
    <message>
        <source>The server did not send its whole reply within %1.</source>
        <extracomment>%1 is a time such as &quot;30 seconds&quot;.</extracomment>
        <translation>Der Server hat seine Antwort nicht innerhalb von %1 vollständig gesendet.</translation>
    </message>
    <message>
        <source>The server&apos;s reply was larger than %1 MiB.</source>
        <extracomment>%1 is a number of mebibytes.</extracomment>
        <translation>Die Antwort des Servers war größer als %1 MiB.</translation>
    </message>
    <message>
        <source>The transfer failed.</source>
        <translation>Die Übertragung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The server failed on the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 500.</extracomment>
        <translation>Beim Server ist bei der Anfrage ein Fehler aufgetreten (HTTP %1).</translation>
    </message>
    <message>
        <source>The server refused the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 404.</extracomment>
        <translation>Der Server hat die Anfrage abgelehnt (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent the request elsewhere (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 302.</extracomment>
        <translation>Der Server hat die Anfrage an eine andere Stelle verwiesen (HTTP %1).</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not a reply (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 204.</extracomment>
        <translation>Die Antwort des Servers war keine verwertbare Antwort (HTTP %1).</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect to server, status %1</source>
        <extracomment>%1 is an HTTP status code or 0.</extracomment>
        <translation>Keine Verbindung zum Server möglich, Status %1</translation>
    </message>
    <message>
        <source>1 second</source>
        <extracomment>A time inside another message: &quot;did not answer for 1 second&quot;.</extracomment>
        <translation>1 Sekunde</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <extracomment>A time inside another message: &quot;did not answer for %1 seconds&quot;.</extracomment>
        <translation>%1 Sekunden</translation>
    </message>
    <message>
        <source>An address cannot hold the character &quot;|&quot;.</source>
        <translation>Eine Adresse darf das Zeichen „|“ nicht enthalten.</translation>
    </message>
    <message>
        <source>An address cannot hold a line break or another control character.</source>
        <translation>Eine Adresse darf keinen Zeilenumbruch und kein anderes Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>An address can be at most %1 bytes long.</source>
        <extracomment>%1 is a number of bytes.</extracomment>
        <translation>Eine Adresse darf höchstens %1 Byte lang sein.</translation>
    </message>
    <message>
        <source>The server keeps no pictures among favourites.</source>
        <translation>Der Server speichert keine Bilder unter den Favoriten.</translation>
    </message>
    <message>
        <source>The server does not search its catalogue.</source>
        <translation>Der Server bietet keine Suche in seinem Katalog an.</translation>
    </message>
    <message>
        <source>The server does not keep favourites.</source>
        <translation>Der Server speichert keine Favoriten.</translation>
    </message>
    <message>
        <source>The server does not take tones made from your files.</source>
        <translation>Der Server nimmt keine Töne an, die aus Ihren Dateien erstellt wurden.</translation>
    </message>
    <message>
        <source>The server sent an unusable subscriber id</source>
        <translation>Der Server hat eine unbrauchbare Teilnehmerkennung gesendet</translation>
    </message>
    <message>
        <source>The selection lies outside the sound.</source>
        <translation>Die Auswahl liegt außerhalb des Klangs.</translation>
    </message>
    <message>
        <source>The selection is empty: its end must come after its start.</source>
        <translation>Die Auswahl ist leer: Ihr Ende muss nach ihrem Anfang liegen.</translation>
    </message>
    <message>
        <source>A tone is at most %1 seconds long; this selection is %2 seconds.</source>
        <extracomment>%1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.</extracomment>
        <translation>Ein Ton ist höchstens %1 Sekunden lang; diese Auswahl dauert %2 Sekunden.</translation>
    </message>
    <message>
        <source>The selection holds no sound.</source>
        <translation>Die Auswahl enthält keinen Klang.</translation>
    </message>
    <message>
        <source>The selection could not be brought to the tone&apos;s sample rate.</source>
        <translation>Die Auswahl ließ sich nicht auf die Abtastrate des Tons umrechnen.</translation>
    </message>
</context>
<context>
    <name>EMailPromptView</name>
    <message>
        <source>Enter your e-mail address and press Return to have the item sent to you.</source>
        <translation>E-Mail-Adresse eingeben und Eingabetaste drücken, um das Objekt zu erhalten.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>E-Mail-Adresse</translation>
    </message>
</context>
<context>
    <name>EMailPromptViewController</name>
    <message>
        <source>Input E-Mail</source>
        <translation>E-Mail eingeben</translation>
    </message>
    <message>
        <source>Please enter your e-mail address.</source>
        <translation>Bitte geben Sie Ihre E-Mail-Adresse ein.</translation>
    </message>
</context>
<context>
    <name>FavoriteListViewDelegate</name>
    <message>
        <source>Send or share %1</source>
        <extracomment>The accessible name of a favourite row&apos;s &quot;+&quot; button; %1 is the item&apos;s name.</extracomment>
        <translation>%1 senden oder teilen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Ton senden an: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Your feedback</source>
        <translation>Ihre Rückmeldung</translation>
    </message>
</context>
<context>
    <name>FeedbackViewController</name>
    <message>
        <source>Submit</source>
        <translation>Absenden</translation>
    </message>
    <message>
        <source>The feedback text is empty. Please type your feedback first.</source>
        <translation>Ihre Rückmeldung ist leer. Bitte schreiben Sie sie zuerst.</translation>
    </message>
</context>
<context>
    <name>ListSource</name>
    <message>
        <source>You have no favourites yet. The tones you mark as favourites are listed here.</source>
        <translation>Sie haben noch keine Favoriten. Die Töne, die Sie als Favoriten markieren, stehen hier.</translation>
    </message>
    <message>
        <source>You have no favourites yet. The tones and pictures you mark with the heart are listed here.</source>
        <translation>Sie haben noch keine Favoriten. Die Töne und Bilder, die Sie mit dem Herz markieren, stehen hier.</translation>
    </message>
    <message>
        <source>You have kept no tones yet. Record your voice over a tone with its microphone, then tap Save, and the tone is listed here.</source>
        <translation>Sie haben noch keine Töne behalten. Nehmen Sie mit dem Mikrofon Ihre Stimme zu einem Ton auf und tippen Sie auf Speichern; dann steht der Ton hier.</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Ton aus einer Datei machen</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Player ausblenden</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>An meine E-Mail-Adresse senden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>ListViewController</name>
    <message>
        <source>Main Menu</source>
        <extracomment>The title of the first screen.</extracomment>
        <translation>Hauptmenü</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play</source>
        <extracomment>The panel&apos;s play button; %1 is the tone&apos;s name.</extracomment>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>%1 abspielen</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Ton senden an: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Play %1 sound effect</source>
        <extracomment>A soundboard button; %1 is the effect&apos;s name, taken from its sound file.</extracomment>
        <translation>Soundeffekt „%1“ abspielen</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Wird geladen …</translation>
    </message>
</context>
<context>
    <name>MainListView</name>
    <message>
        <source>Play a sound effect</source>
        <translation>Soundeffekt abspielen</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
    <message>
        <source>#1c1c20</source>
        <translation>#1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Player ausblenden</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>An meine E-Mail-Adresse senden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>PersonalizeView</name>
    <message>
        <source>Wallpaper preview</source>
        <translation>Vorschau des Hintergrundbilds</translation>
    </message>
    <message>
        <source>Type your own text for this wallpaper and press Return.</source>
        <translation>Eigenen Text für dieses Hintergrundbild eingeben und Eingabetaste drücken.</translation>
    </message>
    <message>
        <source>Your text on the wallpaper</source>
        <translation>Ihr Text auf dem Hintergrundbild</translation>
    </message>
    <message>
        <source>Your text</source>
        <translation>Ihr Text</translation>
    </message>
</context>
<context>
    <name>PersonalizeViewController</name>
    <message numerus="yes">
        <source>%Ln character left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>Noch %Ln Zeichen</numerusform>
            <numerusform>Noch %Ln Zeichen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln characters left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>Noch %Ln Zeichen</numerusform>
            <numerusform>Noch %Ln Zeichen</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaybackView</name>
    <message>
        <source>Name your tone</source>
        <translation>Geben Sie Ihrem Ton einen Namen</translation>
    </message>
    <message>
        <source>Name of your tone</source>
        <translation>Name Ihres Tons</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Tap to play or stop. Press Save to keep, send or share your tone.</source>
        <translation>Tippen zum Abspielen oder Stoppen. Mit Speichern behalten, senden oder teilen Sie Ihren Ton.</translation>
    </message>
</context>
<context>
    <name>PlaybackViewController</name>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Play your tone</source>
        <translation>Ihren Ton abspielen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Ton senden an: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Tone sent to %1</source>
        <extracomment>%1 is the e-mail address the tone was sent to.</extracomment>
        <translation>Ton gesendet an %1</translation>
    </message>
    <message>
        <source>Item Saved to My Stuff</source>
        <translation>In „My Stuff“ gespeichert</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>QuillorasAppDelegate</name>
    <message>
        <source>Start Afresh makes it known again. Favourites and tones kept under its old id are gone.</source>
        <extracomment>Added to the start-up alert when the server no longer knows this computer; &quot;Start Afresh&quot; is the alert&apos;s button of that name.</extracomment>
        <translation>„Neu beginnen“ meldet diesen Computer neu an. Favoriten und Töne unter seiner alten Kennung gehen verloren.</translation>
    </message>
    <message>
        <source>Start Afresh</source>
        <translation>Neu beginnen</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <extracomment>Added to the start-up alert; %1 is the content server&apos;s host and port.</extracomment>
        <translation>Server: %1</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Wird geladen …</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>Tap the button and record your voice over the theme. Press Next when you are done.</source>
        <translation>Tippen Sie auf die Taste und sprechen Sie zur Melodie. Wenn Sie fertig sind, tippen Sie auf Weiter.</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>Aufnahme läuft …</translation>
    </message>
    <message>
        <source>Recording time</source>
        <translation>Aufnahmedauer</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Aufnahme abspielen</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Anhören</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
</context>
<context>
    <name>RecordViewController</name>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Aufnahme stoppen</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>The record screen&apos;s button that plays the recording back, or stops it.</extracomment>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Anhören</translation>
    </message>
    <message>
        <source>Stop playing the recording</source>
        <translation>Wiedergabe der Aufnahme stoppen</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Aufnahme abspielen</translation>
    </message>
    <message>
        <source>Your recording is not saved. Throw it away?</source>
        <translation>Ihre Aufnahme ist nicht gespeichert. Verwerfen?</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Throw Away</source>
        <translation>Verwerfen</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Search tones and pictures</source>
        <translation>Töne und Bilder suchen</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Suche läuft …</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Player ausblenden</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>An meine E-Mail-Adresse senden</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>SearchViewController</name>
    <message>
        <source>The server is not answering. Searching again when you type.</source>
        <translation>Der Server antwortet nicht. Sobald Sie tippen, wird erneut gesucht.</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Suche löschen</translation>
    </message>
    <message>
        <source>No tones or pictures match &quot;%1&quot;.</source>
        <extracomment>%1 is the text searched for.</extracomment>
        <translation>Keine Töne oder Bilder passen zu „%1“.</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>To (e-mail address or phone number)</source>
        <translation>An (E-Mail-Adresse oder Telefonnummer)</translation>
    </message>
    <message>
        <source>To</source>
        <translation>An</translation>
    </message>
    <message>
        <source>Choose from the address book</source>
        <translation>Aus dem Adressbuch wählen</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
</context>
<context>
    <name>ShareViewController</name>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>This contact&apos;s address cannot be used. %1</source>
        <extracomment>%1 says what is wrong with the contact&apos;s address.</extracomment>
        <translation>Die Adresse dieses Kontakts ist nicht verwendbar. %1</translation>
    </message>
    <message>
        <source>An error has occured.
Please try again.</source>
        <translation>Ein Fehler ist aufgetreten.
Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>SubMenuListViewDelegate</name>
    <message numerus="yes">
        <source>[%L1 of %Ln] Load more ...</source>
        <extracomment>The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap loads more.</extracomment>
        <translation>
            <numerusform>[%L1 von %Ln] Mehr laden …</numerusform>
            <numerusform>[%L1 von %Ln] Mehr laden …</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyView</name>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen …</translation>
    </message>
</context>
<context>
    <name>SurveyViewController</name>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>This survey has no choices to answer.</source>
        <translation>Diese Umfrage hat keine Antworten zur Auswahl.</translation>
    </message>
</context>
<context>
    <name>TextDisplayItemView</name>
    <message>
        <source>Page text</source>
        <translation>Seitentext</translation>
    </message>
</context>
<context>
    <name>ToneMakerViewController</name>
    <message>
        <source>Start at %1</source>
        <translation>Anfang bei %1</translation>
    </message>
    <message>
        <source>End at %1</source>
        <translation>Ende bei %1</translation>
    </message>
    <message>
        <source>Make a tone</source>
        <translation>Ton machen</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Ton aus einer Datei machen</translation>
    </message>
    <message>
        <source>Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)</source>
        <translation>Audiodateien (*.mp3 *.wav *.flac *.ogg *.oga);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Datei wird gelesen …</translation>
    </message>
    <message>
        <source>Reading the file</source>
        <translation>Datei wird gelesen</translation>
    </message>
    <message>
        <source>The whole file</source>
        <translation>Die ganze Datei</translation>
    </message>
    <message>
        <source>The selection</source>
        <translation>Die Auswahl</translation>
    </message>
    <message>
        <source>Fade in</source>
        <translation>Einblenden</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>Auswahl abspielen</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Pegel</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Next: name the tone</source>
        <translation>Weiter: Ton benennen</translation>
    </message>
    <message>
        <source>Name of the tone</source>
        <translation>Name des Tons</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save the tone</source>
        <translation>Ton speichern</translation>
    </message>
    <message>
        <source>Length of the file: %1</source>
        <translation>Länge der Datei: %1</translation>
    </message>
    <message>
        <source>Selection %1 long</source>
        <translation>Auswahl: %1 lang</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Stop playing the selection</source>
        <translation>Wiedergabe der Auswahl stoppen</translation>
    </message>
    <message>
        <source>Give the tone a name.</source>
        <translation>Geben Sie dem Ton einen Namen.</translation>
    </message>
    <message>
        <source>The tone could not be saved.</source>
        <translation>Der Ton konnte nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>UIActionSheet</name>
    <message>
        <source>Options</source>
        <extracomment>What a screen reader calls an action sheet that has no title.</extracomment>
        <translation>Optionen</translation>
    </message>
</context>
<context>
    <name>UINavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>UINavigationItem</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>UIPickerView</name>
    <message>
        <source>Choices</source>
        <translation>Auswahl</translation>
    </message>
</context>
<context>
    <name>UITableViewCellAccessible</name>
    <message>
        <source>%1, playing</source>
        <extracomment>Read after a row&apos;s name while its tone plays; %1 is the row&apos;s name.</extracomment>
        <translation>%1, wird gespielt</translation>
    </message>
    <message>
        <source>%L1 of %L2</source>
        <extracomment>A row&apos;s place in its list, read by a screen reader: row %L1 of %L2.</extracomment>
        <translation>%L1 von %L2</translation>
    </message>
</context>
<context>
    <name>UIWebView</name>
    <message>
        <source>Open this link in your browser? %1</source>
        <extracomment>%1 is the link&apos;s full address.</extracomment>
        <translation>Diesen Link im Browser öffnen? %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>Utilities</name>
    <message>
        <source>Remove from Favourites</source>
        <translation>Aus Favoriten entfernen</translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation>Zu Favoriten hinzufügen</translation>
    </message>
    <message>
        <source>No microphone is available.</source>
        <translation>Kein Mikrofon verfügbar.</translation>
    </message>
    <message>
        <source>No sound output device is available.</source>
        <translation>Kein Gerät zur Tonausgabe verfügbar.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewActionSheet</name>
    <message>
        <source>It is in the folder %1, as %2.</source>
        <extracomment>After &quot;Image saved to Photos...&quot;: %1 is the folder, %2 the file&apos;s name.</extracomment>
        <translation>Es liegt im Ordner %1 als %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Als Hintergrund speichern</translation>
    </message>
    <message>
        <source>Image saved to Photos. Scale and resize the image to your liking.</source>
        <translation>Bild in „Fotos“ gespeichert. Passen Sie Größe und Ausschnitt nach Belieben an.</translation>
    </message>
    <message>
        <source>The picture could not be saved to Photos. Please try again.</source>
        <translation>Das Bild konnte nicht in „Fotos“ gespeichert werden. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The picture from the server cannot be read, so it was not saved. Please try again.</source>
        <translation>Das Bild vom Server ist nicht lesbar und wurde daher nicht gespeichert. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewController</name>
    <message>
        <source>Tap the picture for options</source>
        <translation>Für Optionen auf das Bild tippen</translation>
    </message>
    <message>
        <source>The picture from the server cannot be shown. Please try again.</source>
        <translation>Das Bild vom Server kann nicht angezeigt werden. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewView</name>
    <message>
        <source>Wallpaper: save or send it</source>
        <translation>Hintergrundbild: speichern oder senden</translation>
    </message>
</context>
<context>
    <name>ZorbingPreviewActionSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Zorb a Friend</source>
        <translation>An Freund senden</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Als Hintergrund speichern</translation>
    </message>
</context>
</TS>
