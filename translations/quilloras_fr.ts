<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ABPeoplePickerNavigationController</name>
    <message>
        <source>All Contacts</source>
        <translation>Tous les contacts</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>No Contacts</source>
        <translation>Aucun contact</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>A contact&apos;s value without a label of its own: an e-mail address.</extracomment>
        <translation>e-mail</translation>
    </message>
    <message>
        <source>phone</source>
        <extracomment>A contact&apos;s value without a label of its own: a phone number.</extracomment>
        <translation>téléphone</translation>
    </message>
</context>
<context>
    <name>BaseListViewDelegate</name>
    <message>
        <source>Delegate Missing</source>
        <translation>Contenu manquant</translation>
    </message>
</context>
<context>
    <name>ClientTexts</name>
    <message>
        <source>Stopped waiting for the server.</source>
        <translation>L&apos;attente du serveur a été interrompue.</translation>
    </message>
    <message>
        <source>No server answers at %1.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8642.</extracomment>
        <translation>Aucun serveur ne répond à l&apos;adresse %1.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified, so nothing was sent to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 is the TLS library&apos;s own reason, in English.</extracomment>
        <translation>Le certificat du serveur n&apos;a pas pu être vérifié : rien n&apos;a été envoyé à %1 (%2).</translation>
    </message>
    <message>
        <source>The connection to %1 ended before the server&apos;s reply was complete.</source>
        <extracomment>%1 is the server&apos;s host and port.</extracomment>
        <translation>La connexion à %1 s&apos;est interrompue avant la fin de la réponse du serveur.</translation>
    </message>
    <message>
        <source>The server did not answer for %1.</source>
        <extracomment>%1 is a time such as &quot;10 seconds&quot;.</extracomment>
        <translation>Le serveur n&apos;a pas répondu pendant %1.</translation>
    </message>
    <message>
        <source>The server did not send its whole reply within %1.</source>
        <extracomment>%1 is a time such as &quot;30 seconds&quot;.</extracomment>
        <translation>Le serveur n&apos;a pas envoyé toute sa réponse en %1.</translation>
    </message>
    <message>
        <source>The server&apos;s reply was larger than %1 MiB.</source>
        <extracomment>%1 is a number of mebibytes.</extracomment>
        <translation>La réponse du serveur dépassait %1 Mio.</translation>
    </message>
    <message>
        <source>The transfer failed.</source>
        <translation>Le transfert a échoué.</translation>
    </message>
    <message>
        <source>The server failed on the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 500.</extracomment>
        <translation>Le serveur a échoué à traiter la demande (HTTP %1).</translation>
    </message>
    <message>
        <source>The server refused the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 404.</extracomment>
        <translation>Le serveur a refusé la demande (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent the request elsewhere (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 302.</extracomment>
        <translation>Le serveur a redirigé la demande ailleurs (HTTP %1).</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not a reply (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 204.</extracomment>
        <translation>La réponse du serveur n&apos;était pas une réponse exploitable (HTTP %1).</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect to server, status %1</source>
        <extracomment>%1 is an HTTP status code or 0.</extracomment>
        <translation>Connexion au serveur impossible, statut %1</translation>
    </message>
    <message>
        <source>1 second</source>
        <extracomment>A time inside another message: &quot;did not answer for 1 second&quot;.</extracomment>
        <translation>1 seconde</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <extracomment>A time inside another message: &quot;did not answer for %1 seconds&quot;.</extracomment>
        <translation>%1 secondes</translation>
    </message>
    <message>
        <source>An address cannot hold the character &quot;|&quot;.</source>
        <translation>Une adresse ne peut pas contenir le caractère « | ».</translation>
    </message>
    <message>
        <source>An address cannot hold a line break or another control character.</source>
        <translation>Une adresse ne peut contenir ni saut de ligne ni autre caractère de contrôle.</translation>
    </message>
    <message>
        <source>An address can be at most %1 bytes long.</source>
        <extracomment>%1 is a number of bytes.</extracomment>
        <translation>Une adresse ne peut pas dépasser %1 octets.</translation>
    </message>
    <message>
        <source>The server keeps no pictures among favourites.</source>
        <translation>Le serveur ne conserve pas d&apos;images parmi les favoris.</translation>
    </message>
    <message>
        <source>The server does not search its catalogue.</source>
        <translation>Le serveur ne permet pas de rechercher dans son catalogue.</translation>
    </message>
    <message>
        <source>The server does not keep favourites.</source>
        <translation>Le serveur ne conserve pas de favoris.</translation>
    </message>
    <message>
        <source>The server does not take tones made from your files.</source>
        <translation>Le serveur n&apos;accepte pas les sonneries créées à partir de vos fichiers.</translation>
    </message>
    <message>
        <source>The server sent an unusable subscriber id</source>
        <translation>Le serveur a envoyé un identifiant d&apos;abonné inutilisable</translation>
    </message>
    <message>
        <source>The selection lies outside the sound.</source>
        <translation>La sélection se trouve en dehors du son.</translation>
    </message>
    <message>
        <source>The selection is empty: its end must come after its start.</source>
        <translation>La sélection est vide : sa fin doit venir après son début.</translation>
    </message>
    <message>
        <source>A tone is at most %1 seconds long; this selection is %2 seconds.</source>
        <extracomment>%1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.</extracomment>
        <translation>Une sonnerie dure au plus %1 secondes ; cette sélection en dure %2.</translation>
    </message>
    <message>
        <source>The selection holds no sound.</source>
        <translation>La sélection ne contient aucun son.</translation>
    </message>
    <message>
        <source>The selection could not be brought to the tone&apos;s sample rate.</source>
        <translation>La sélection n&apos;a pas pu être convertie à la fréquence d&apos;échantillonnage de la sonnerie.</translation>
    </message>
</context>
<context>
    <name>EMailPromptView</name>
    <message>
        <source>Enter your e-mail address and press Return to have the item sent to you.</source>
        <translation>Saisissez votre adresse e-mail et appuyez sur Entrée pour recevoir l&apos;article.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>Adresse e-mail</translation>
    </message>
</context>
<context>
    <name>EMailPromptViewController</name>
    <message>
        <source>Input E-Mail</source>
        <translation>Saisir l&apos;e-mail</translation>
    </message>
    <message>
        <source>Please enter your e-mail address.</source>
        <translation>Veuillez saisir votre adresse e-mail.</translation>
    </message>
</context>
<context>
    <name>FavoriteListViewDelegate</name>
    <message>
        <source>Send or share %1</source>
        <extracomment>The accessible name of a favourite row&apos;s &quot;+&quot; button; %1 is the item&apos;s name.</extracomment>
        <translation>Envoyer ou partager %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Envoyer la sonnerie à : %1 ?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Your feedback</source>
        <translation>Votre avis</translation>
    </message>
</context>
<context>
    <name>FeedbackViewController</name>
    <message>
        <source>Submit</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>The feedback text is empty. Please type your feedback first.</source>
        <translation>Votre avis est vide. Veuillez d&apos;abord l&apos;écrire.</translation>
    </message>
</context>
<context>
    <name>ListSource</name>
    <message>
        <source>You have no favourites yet. The tones you mark as favourites are listed here.</source>
        <translation>Vous n&apos;avez pas encore de favoris. Les sonneries que vous marquez comme favorites apparaissent ici.</translation>
    </message>
    <message>
        <source>You have no favourites yet. The tones and pictures you mark with the heart are listed here.</source>
        <translation>Vous n&apos;avez pas encore de favoris. Les sonneries et images que vous marquez d&apos;un cœur apparaissent ici.</translation>
    </message>
    <message>
        <source>You have kept no tones yet. Record your voice over a tone with its microphone, then tap Save, and the tone is listed here.</source>
        <translation>Vous n&apos;avez encore gardé aucune sonnerie. Enregistrez votre voix sur une sonnerie avec le micro, puis touchez Garder : elle apparaîtra ici.</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Créer une sonnerie depuis un fichier</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Niveau sonore</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Masquer le lecteur</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Envoyer à mon adresse e-mail</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>ListViewController</name>
    <message>
        <source>Main Menu</source>
        <extracomment>The title of the first screen.</extracomment>
        <translation>Menu principal</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Play</source>
        <extracomment>The panel&apos;s play button; %1 is the tone&apos;s name.</extracomment>
        <translation>Lire</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>Lire %1</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Envoyer la sonnerie à : %1 ?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Play %1 sound effect</source>
        <extracomment>A soundboard button; %1 is the effect&apos;s name, taken from its sound file.</extracomment>
        <translation>Jouer l&apos;effet sonore %1</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Chargement…</translation>
    </message>
</context>
<context>
    <name>MainListView</name>
    <message>
        <source>Play a sound effect</source>
        <translation>Jouer un effet sonore</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
    <message>
        <source>#1c1c20</source>
        <translation>#1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Niveau sonore</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Masquer le lecteur</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Envoyer à mon adresse e-mail</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>PersonalizeView</name>
    <message>
        <source>Wallpaper preview</source>
        <translation>Aperçu du fond d&apos;écran</translation>
    </message>
    <message>
        <source>Type your own text for this wallpaper and press Return.</source>
        <translation>Saisissez votre texte pour ce fond d&apos;écran et appuyez sur Entrée.</translation>
    </message>
    <message>
        <source>Your text on the wallpaper</source>
        <translation>Votre texte sur le fond d&apos;écran</translation>
    </message>
    <message>
        <source>Your text</source>
        <translation>Votre texte</translation>
    </message>
</context>
<context>
    <name>PersonalizeViewController</name>
    <message numerus="yes">
        <source>%Ln character left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>%Ln caractère restant</numerusform>
            <numerusform>%Ln caractères restants</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln characters left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>%Ln caractère restant</numerusform>
            <numerusform>%Ln caractères restants</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaybackView</name>
    <message>
        <source>Name your tone</source>
        <translation>Donnez un nom à votre sonnerie</translation>
    </message>
    <message>
        <source>Name of your tone</source>
        <translation>Nom de votre sonnerie</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Niveau sonore</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Tap to play or stop. Press Save to keep, send or share your tone.</source>
        <translation>Touchez pour lire ou arrêter. Touchez Garder pour conserver, envoyer ou partager votre sonnerie.</translation>
    </message>
</context>
<context>
    <name>PlaybackViewController</name>
    <message>
        <source>Save</source>
        <translation>Garder</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Play your tone</source>
        <translation>Écouter votre sonnerie</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>Envoyer la sonnerie à : %1 ?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Tone sent to %1</source>
        <extracomment>%1 is the e-mail address the tone was sent to.</extracomment>
        <translation>Sonnerie envoyée à %1</translation>
    </message>
    <message>
        <source>Item Saved to My Stuff</source>
        <translation>Enregistré dans « My Stuff »</translation>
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
        <translation>« Repartir de zéro » le fait reconnaître à nouveau. Les favoris et sonneries gardés sous son ancien identifiant sont perdus.</translation>
    </message>
    <message>
        <source>Start Afresh</source>
        <translation>Repartir de zéro</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <extracomment>Added to the start-up alert; %1 is the content server&apos;s host and port.</extracomment>
        <translation>Serveur : %1</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Chargement…</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>Tap the button and record your voice over the theme. Press Next when you are done.</source>
        <translation>Touchez le bouton et enregistrez votre voix sur le thème. Touchez Suivant une fois terminé.</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Recording time</source>
        <translation>Durée d&apos;enregistrement</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Niveau sonore</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Écouter l&apos;enregistrement</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Écouter</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
</context>
<context>
    <name>RecordViewController</name>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Arrêter l&apos;enregistrement</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>The record screen&apos;s button that plays the recording back, or stops it.</extracomment>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Écouter</translation>
    </message>
    <message>
        <source>Stop playing the recording</source>
        <translation>Arrêter la lecture de l&apos;enregistrement</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Écouter l&apos;enregistrement</translation>
    </message>
    <message>
        <source>Your recording is not saved. Throw it away?</source>
        <translation>Votre enregistrement n&apos;est pas gardé. Le supprimer ?</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Conserver</translation>
    </message>
    <message>
        <source>Throw Away</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Search tones and pictures</source>
        <translation>Chercher sonneries et images</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Recherche…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Niveau sonore</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Masquer le lecteur</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Envoyer à mon adresse e-mail</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>SearchViewController</name>
    <message>
        <source>The server is not answering. Searching again when you type.</source>
        <translation>Le serveur ne répond pas. La recherche reprendra quand vous taperez.</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Résultats de la recherche</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Effacer la recherche</translation>
    </message>
    <message>
        <source>No tones or pictures match &quot;%1&quot;.</source>
        <extracomment>%1 is the text searched for.</extracomment>
        <translation>Aucune sonnerie ni image ne correspond à « %1 ».</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>To (e-mail address or phone number)</source>
        <translation>À (e-mail ou téléphone)</translation>
    </message>
    <message>
        <source>To</source>
        <translation>À</translation>
    </message>
    <message>
        <source>Choose from the address book</source>
        <translation>Choisir dans le carnet d&apos;adresses</translation>
    </message>
    <message>
        <source>From</source>
        <translation>De</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Envoyer</translation>
    </message>
</context>
<context>
    <name>ShareViewController</name>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>This contact&apos;s address cannot be used. %1</source>
        <extracomment>%1 says what is wrong with the contact&apos;s address.</extracomment>
        <translation>L&apos;adresse de ce contact est inutilisable. %1</translation>
    </message>
    <message>
        <source>An error has occured.
Please try again.</source>
        <translation>Une erreur s&apos;est produite.
Veuillez réessayer.</translation>
    </message>
</context>
<context>
    <name>SubMenuListViewDelegate</name>
    <message numerus="yes">
        <source>[%L1 of %Ln] Load more ...</source>
        <extracomment>The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap loads more.</extracomment>
        <translation>
            <numerusform>[%L1 sur %Ln] Charger plus…</numerusform>
            <numerusform>[%L1 sur %Ln] Charger plus…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyView</name>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Réponses</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement…</translation>
    </message>
</context>
<context>
    <name>SurveyViewController</name>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>This survey has no choices to answer.</source>
        <translation>Ce sondage ne propose aucune réponse.</translation>
    </message>
</context>
<context>
    <name>TextDisplayItemView</name>
    <message>
        <source>Page text</source>
        <translation>Texte de la page</translation>
    </message>
</context>
<context>
    <name>ToneMakerViewController</name>
    <message>
        <source>Start at %1</source>
        <translation>Début à %1</translation>
    </message>
    <message>
        <source>End at %1</source>
        <translation>Fin à %1</translation>
    </message>
    <message>
        <source>Make a tone</source>
        <translation>Créer une sonnerie</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Créer une sonnerie depuis un fichier</translation>
    </message>
    <message>
        <source>Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)</source>
        <translation>Fichiers audio (*.mp3 *.wav *.flac *.ogg *.oga);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Lecture du fichier…</translation>
    </message>
    <message>
        <source>Reading the file</source>
        <translation>Lecture du fichier</translation>
    </message>
    <message>
        <source>The whole file</source>
        <translation>Le fichier entier</translation>
    </message>
    <message>
        <source>The selection</source>
        <translation>La sélection</translation>
    </message>
    <message>
        <source>Fade in</source>
        <translation>Fondu d&apos;entrée</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>Fondu de sortie</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>Écouter la sélection</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Niveau</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Suivant</translation>
    </message>
    <message>
        <source>Next: name the tone</source>
        <translation>Suivant : nommer la sonnerie</translation>
    </message>
    <message>
        <source>Name of the tone</source>
        <translation>Nom de la sonnerie</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Garder</translation>
    </message>
    <message>
        <source>Save the tone</source>
        <translation>Garder la sonnerie</translation>
    </message>
    <message>
        <source>Length of the file: %1</source>
        <translation>Durée du fichier : %1</translation>
    </message>
    <message>
        <source>Selection %1 long</source>
        <translation>Sélection de %1</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>Stop playing the selection</source>
        <translation>Arrêter la lecture de la sélection</translation>
    </message>
    <message>
        <source>Give the tone a name.</source>
        <translation>Donnez un nom à la sonnerie.</translation>
    </message>
    <message>
        <source>The tone could not be saved.</source>
        <translation>La sonnerie n&apos;a pas pu être gardée.</translation>
    </message>
</context>
<context>
    <name>UIActionSheet</name>
    <message>
        <source>Options</source>
        <extracomment>What a screen reader calls an action sheet that has no title.</extracomment>
        <translation>Options</translation>
    </message>
</context>
<context>
    <name>UINavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>UINavigationItem</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
</context>
<context>
    <name>UIPickerView</name>
    <message>
        <source>Choices</source>
        <translation>Choix</translation>
    </message>
</context>
<context>
    <name>UITableViewCellAccessible</name>
    <message>
        <source>%1, playing</source>
        <extracomment>Read after a row&apos;s name while its tone plays; %1 is the row&apos;s name.</extracomment>
        <translation>%1, en lecture</translation>
    </message>
    <message>
        <source>%L1 of %L2</source>
        <extracomment>A row&apos;s place in its list, read by a screen reader: row %L1 of %L2.</extracomment>
        <translation>%L1 sur %L2</translation>
    </message>
</context>
<context>
    <name>UIWebView</name>
    <message>
        <source>Open this link in your browser? %1</source>
        <extracomment>%1 is the link&apos;s full address.</extracomment>
        <translation>Ouvrir ce lien dans votre navigateur ? %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
</context>
<context>
    <name>Utilities</name>
    <message>
        <source>Remove from Favourites</source>
        <translation>Retirer des favoris</translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation>Ajouter aux favoris</translation>
    </message>
    <message>
        <source>No microphone is available.</source>
        <translation>Aucun micro n&apos;est disponible.</translation>
    </message>
    <message>
        <source>No sound output device is available.</source>
        <translation>Aucune sortie audio n&apos;est disponible.</translation>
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
        <translation>Elle se trouve dans le dossier %1, sous le nom %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Enregistrer en fond d&apos;écran</translation>
    </message>
    <message>
        <source>Image saved to Photos. Scale and resize the image to your liking.</source>
        <translation>Image enregistrée dans Photos. Redimensionnez-la à votre goût.</translation>
    </message>
    <message>
        <source>The picture could not be saved to Photos. Please try again.</source>
        <translation>L&apos;image n&apos;a pas pu être enregistrée dans Photos. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>The picture from the server cannot be read, so it was not saved. Please try again.</source>
        <translation>L&apos;image du serveur est illisible : elle n&apos;a pas été enregistrée. Veuillez réessayer.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewController</name>
    <message>
        <source>Tap the picture for options</source>
        <translation>Touchez l&apos;image pour les options</translation>
    </message>
    <message>
        <source>The picture from the server cannot be shown. Please try again.</source>
        <translation>L&apos;image du serveur ne peut pas être affichée. Veuillez réessayer.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewView</name>
    <message>
        <source>Wallpaper: save or send it</source>
        <translation>Fond d&apos;écran : le garder ou l&apos;envoyer</translation>
    </message>
</context>
<context>
    <name>ZorbingPreviewActionSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Zorb a Friend</source>
        <translation>Envoyer à un ami</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Enregistrer en fond d&apos;écran</translation>
    </message>
</context>
</TS>
