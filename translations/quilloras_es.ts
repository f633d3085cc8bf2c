<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ABPeoplePickerNavigationController</name>
    <message>
        <source>All Contacts</source>
        <translation>Todos los contactos</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>No Contacts</source>
        <translation>No hay contactos</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>A contact&apos;s value without a label of its own: an e-mail address.</extracomment>
        <translation>correo</translation>
    </message>
    <message>
        <source>phone</source>
        <extracomment>A contact&apos;s value without a label of its own: a phone number.</extracomment>
        <translation>teléfono</translation>
    </message>
</context>
<context>
    <name>BaseListViewDelegate</name>
    <message>
        <source>Delegate Missing</source>
        <translation>Falta el contenido</translation>
    </message>
</context>
<context>
    <name>ClientTexts</name>
    <message>
        <source>Stopped waiting for the server.</source>
        <translation>Se dejó de esperar al servidor.</translation>
    </message>
    <message>
        <source>No server answers at %1.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8642.</extracomment>
        <translation>Ningún servidor responde en %1.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified, so nothing was sent to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 is the TLS library&apos;s own reason, in English.</extracomment>
        <translation>No se pudo verificar el certificado del servidor, así que no se envió nada a %1 (%2).</translation>
    </message>
    <message>
        <source>The connection to %1 ended before the server&apos;s reply was complete.</source>
        <extracomment>%1 is the server&apos;s host and port.</extracomment>
        <translation>La conexión con %1 se cortó antes de que la respuesta del servidor estuviera completa.</translation>
    </message>
    <message>
        <source>The server did not answer for %1.</source>
        <extracomment>%1 is a time such as &quot;10 seconds&quot;.</extracomment>
        <translation>El servidor no respondió durante %1.</translation>
    </message>
    <message>
        <source>The server did not send its whole reply within %1.</source>
        <extracomment>%1 is a time such as &quot;30 seconds&quot;.</extracomment>
        <translation>El servidor no envió su respuesta completa en %1.</translation>
    </message>
    <message>
        <source>The server&apos;s reply was larger than %1 MiB.</source>
        <extracomment>%1 is a number of mebibytes.</extracomment>
        <translation>La respuesta del servidor superaba los %1 MiB.</translation>
    </message>
    <message>
        <source>The transfer failed.</source>
        <translation>La transferencia falló.</translation>
    </message>
    <message>
        <source>The server failed on the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 500.</extracomment>
        <translation>El servidor falló al atender la solicitud (HTTP %1).</translation>
    </message>
    <message>
        <source>The server refused the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 404.</extracomment>
        <translation>El servidor rechazó la solicitud (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent the request elsewhere (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 302.</extracomment>
        <translation>El servidor redirigió la solicitud a otro lugar (HTTP %1).</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not a reply (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 204.</extracomment>
        <translation>Lo que devolvió el servidor no era una respuesta válida (HTTP %1).</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect to server, status %1</source>
        <extracomment>%1 is an HTTP status code or 0.</extracomment>
        <translation>No se pudo conectar con el servidor, estado %1</translation>
    </message>
    <message>
        <source>1 second</source>
        <extracomment>A time inside another message: &quot;did not answer for 1 second&quot;.</extracomment>
        <translation>1 segundo</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <extracomment>A time inside another message: &quot;did not answer for %1 seconds&quot;.</extracomment>
        <translation>%1 segundos</translation>
    </message>
    <message>
        <source>An address cannot hold the character &quot;|&quot;.</source>
        <translation>Una dirección no puede contener el carácter «|».</translation>
    </message>
    <message>
        <source>An address cannot hold a line break or another control character.</source>
        <translation>Una dirección no puede contener saltos de línea ni otros caracteres de control.</translation>
    </message>
    <message>
        <source>An address can be at most %1 bytes long.</source>
        <extracomment>%1 is a number of bytes.</extracomment>
        <translation>Una dirección puede tener como máximo %1 bytes.</translation>
    </message>
    <message>
        <source>The server keeps no pictures among favourites.</source>
        <translation>El servidor no guarda imágenes entre los favoritos.</translation>
    </message>
    <message>
        <source>The server does not search its catalogue.</source>
        <translation>El servidor no permite buscar en su catálogo.</translation>
    </message>
    <message>
        <source>The server does not keep favourites.</source>
        <translation>El servidor no guarda favoritos.</translation>
    </message>
    <message>
        <source>The server does not take tones made from your files.</source>
        <translation>El servidor no acepta tonos creados a partir de sus archivos.</translation>
    </message>
    <message>
        <source>The server sent an unusable subscriber id</source>
        <translation>El servidor envió un identificador de abonado no válido</translation>
    </message>
    <message>
        <source>The selection lies outside the sound.</source>
        <translation>La selección queda fuera del sonido.</translation>
    </message>
    <message>
        <source>The selection is empty: its end must come after its start.</source>
        <translation>La selección está vacía: su final debe ir después de su inicio.</translation>
    </message>
    <message>
        <source>A tone is at most %1 seconds long; this selection is %2 seconds.</source>
        <extracomment>%1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.</extracomment>
        <translation>Un tono dura como máximo %1 segundos; esta selección dura %2 segundos.</translation>
    </message>
    <message>
        <source>The selection holds no sound.</source>
        <translation>La selección no contiene sonido.</translation>
    </message>
    <message>
        <source>The selection could not be brought to the tone&apos;s sample rate.</source>
        <translation>No se pudo convertir la selección a la frecuencia de muestreo del tono.</translation>
    </message>
</context>
<context>
    <name>EMailPromptView</name>
    <message>
        <source>Enter your e-mail address and press Return to have the item sent to you.</source>
        <translation>Introduzca su correo electrónico y pulse Intro para recibir el artículo.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>Correo electrónico</translation>
    </message>
</context>
<context>
    <name>EMailPromptViewController</name>
    <message>
        <source>Input E-Mail</source>
        <translation>Introducir correo</translation>
    </message>
    <message>
        <source>Please enter your e-mail address.</source>
        <translation>Introduzca su dirección de correo electrónico.</translation>
    </message>
</context>
<context>
    <name>FavoriteListViewDelegate</name>
    <message>
        <source>Send or share %1</source>
        <extracomment>The accessible name of a favourite row&apos;s &quot;+&quot; button; %1 is the item&apos;s name.</extracomment>
        <translation>Enviar o compartir %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>¿Enviar el tono a: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Cambiar</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Your feedback</source>
        <translation>Sus comentarios</translation>
    </message>
</context>
<context>
    <name>FeedbackViewController</name>
    <message>
        <source>Submit</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>The feedback text is empty. Please type your feedback first.</source>
        <translation>El comentario está vacío. Escríbalo primero.</translation>
    </message>
</context>
<context>
    <name>ListSource</name>
    <message>
        <source>You have no favourites yet. The tones you mark as favourites are listed here.</source>
        <translation>Aún no tiene favoritos. Los tonos que marque como favoritos aparecerán aquí.</translation>
    </message>
    <message>
        <source>You have no favourites yet. The tones and pictures you mark with the heart are listed here.</source>
        <translation>Aún no tiene favoritos. Los tonos e imágenes que marque con el corazón aparecerán aquí.</translation>
    </message>
    <message>
        <source>You have kept no tones yet. Record your voice over a tone with its microphone, then tap Save, and the tone is listed here.</source>
        <translation>Aún no ha guardado ningún tono. Grabe su voz sobre un tono con el micrófono y toque Guardar: el tono aparecerá aquí.</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Crear un tono desde un archivo</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Nivel de sonido</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Ocultar el reproductor</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Enviar a mi correo electrónico</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>ListViewController</name>
    <message>
        <source>Main Menu</source>
        <extracomment>The title of the first screen.</extracomment>
        <translation>Menú principal</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Play</source>
        <extracomment>The panel&apos;s play button; %1 is the tone&apos;s name.</extracomment>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>Reproducir %1</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>¿Enviar el tono a: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Cambiar</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Play %1 sound effect</source>
        <extracomment>A soundboard button; %1 is the effect&apos;s name, taken from its sound file.</extracomment>
        <translation>Reproducir el efecto de sonido %1</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Cargando…</translation>
    </message>
</context>
<context>
    <name>MainListView</name>
    <message>
        <source>Play a sound effect</source>
        <translation>Reproducir un efecto de sonido</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
    <message>
        <source>#1c1c20</source>
        <translation>#1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Nivel de sonido</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Ocultar el reproductor</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Enviar a mi correo electrónico</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>PersonalizeView</name>
    <message>
        <source>Wallpaper preview</source>
        <translation>Vista previa del fondo</translation>
    </message>
    <message>
        <source>Type your own text for this wallpaper and press Return.</source>
        <translation>Escriba su propio texto para este fondo de pantalla y pulse Intro.</translation>
    </message>
    <message>
        <source>Your text on the wallpaper</source>
        <translation>Su texto en el fondo de pantalla</translation>
    </message>
    <message>
        <source>Your text</source>
        <translation>Su texto</translation>
    </message>
</context>
<context>
    <name>PersonalizeViewController</name>
    <message numerus="yes">
        <source>%Ln character left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>Queda %Ln carácter</numerusform>
            <numerusform>Quedan %Ln caracteres</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln characters left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>Queda %Ln carácter</numerusform>
            <numerusform>Quedan %Ln caracteres</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaybackView</name>
    <message>
        <source>Name your tone</source>
        <translation>Ponga nombre a su tono</translation>
    </message>
    <message>
        <source>Name of your tone</source>
        <translation>Nombre de su tono</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Nivel de sonido</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Tap to play or stop. Press Save to keep, send or share your tone.</source>
        <translation>Toque para reproducir o detener. Pulse Guardar para conservar, enviar o compartir su tono.</translation>
    </message>
</context>
<context>
    <name>PlaybackViewController</name>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vista previa</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Play your tone</source>
        <translation>Reproducir su tono</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>Descargar</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>¿Enviar el tono a: %1?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Cambiar</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Tone sent to %1</source>
        <extracomment>%1 is the e-mail address the tone was sent to.</extracomment>
        <translation>Tono enviado a %1</translation>
    </message>
    <message>
        <source>Item Saved to My Stuff</source>
        <translation>Guardado en «My Stuff»</translation>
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
        <translation>«Empezar de cero» lo vuelve a registrar. Los favoritos y tonos guardados con su antiguo identificador se pierden.</translation>
    </message>
    <message>
        <source>Start Afresh</source>
        <translation>Empezar de cero</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <extracomment>Added to the start-up alert; %1 is the content server&apos;s host and port.</extracomment>
        <translation>Servidor: %1</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>Cargando…</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>Tap the button and record your voice over the theme. Press Next when you are done.</source>
        <translation>Toque el botón y grabe su voz sobre el tema. Pulse Siguiente cuando termine.</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>Grabando…</translation>
    </message>
    <message>
        <source>Recording time</source>
        <translation>Tiempo de grabación</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Nivel de sonido</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Reproducir la grabación</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Escuchar</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
</context>
<context>
    <name>RecordViewController</name>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Detener la grabación</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>The record screen&apos;s button that plays the recording back, or stops it.</extracomment>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>Escuchar</translation>
    </message>
    <message>
        <source>Stop playing the recording</source>
        <translation>Detener la reproducción de la grabación</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>Reproducir la grabación</translation>
    </message>
    <message>
        <source>Your recording is not saved. Throw it away?</source>
        <translation>Su grabación no está guardada. ¿Descartarla?</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Conservar</translation>
    </message>
    <message>
        <source>Throw Away</source>
        <translation>Descartar</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Search tones and pictures</source>
        <translation>Buscar tonos e imágenes</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>Buscando…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>Nivel de sonido</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>Ocultar el reproductor</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ocultar</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>Enviar a mi correo electrónico</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>SearchViewController</name>
    <message>
        <source>The server is not answering. Searching again when you type.</source>
        <translation>El servidor no responde. Se volverá a buscar cuando escriba.</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Resultados de la búsqueda</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Borrar la búsqueda</translation>
    </message>
    <message>
        <source>No tones or pictures match &quot;%1&quot;.</source>
        <extracomment>%1 is the text searched for.</extracomment>
        <translation>Ningún tono ni imagen coincide con «%1».</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>To (e-mail address or phone number)</source>
        <translation>Para (correo electrónico o teléfono)</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Para</translation>
    </message>
    <message>
        <source>Choose from the address book</source>
        <translation>Elegir de la libreta de direcciones</translation>
    </message>
    <message>
        <source>From</source>
        <translation>De</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Mensaje</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>ShareViewController</name>
    <message>
        <source>Share</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>This contact&apos;s address cannot be used. %1</source>
        <extracomment>%1 says what is wrong with the contact&apos;s address.</extracomment>
        <translation>No se puede usar la dirección de este contacto. %1</translation>
    </message>
    <message>
        <source>An error has occured.
Please try again.</source>
        <translation>Se ha producido un error.
Inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>SubMenuListViewDelegate</name>
    <message numerus="yes">
        <source>[%L1 of %Ln] Load more ...</source>
        <extracomment>The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap loads more.</extracomment>
        <translation>
            <numerusform>[%L1 de %Ln] Cargar más…</numerusform>
            <numerusform>[%L1 de %Ln] Cargar más…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyView</name>
    <message>
        <source>Question</source>
        <translation>Pregunta</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Respuestas</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Cargando…</translation>
    </message>
</context>
<context>
    <name>SurveyViewController</name>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>This survey has no choices to answer.</source>
        <translation>Esta encuesta no tiene respuestas para elegir.</translation>
    </message>
</context>
<context>
    <name>TextDisplayItemView</name>
    <message>
        <source>Page text</source>
        <translation>Texto de la página</translation>
    </message>
</context>
<context>
    <name>ToneMakerViewController</name>
    <message>
        <source>Start at %1</source>
        <translation>Inicio en %1</translation>
    </message>
    <message>
        <source>End at %1</source>
        <translation>Fin en %1</translation>
    </message>
    <message>
        <source>Make a tone</source>
        <translation>Crear un tono</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>Crear un tono desde un archivo</translation>
    </message>
    <message>
        <source>Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)</source>
        <translation>Archivos de sonido (*.mp3 *.wav *.flac *.ogg *.oga);;Todos los archivos (*)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Leyendo el archivo…</translation>
    </message>
    <message>
        <source>Reading the file</source>
        <translation>Leyendo el archivo</translation>
    </message>
    <message>
        <source>The whole file</source>
        <translation>El archivo completo</translation>
    </message>
    <message>
        <source>The selection</source>
        <translation>La selección</translation>
    </message>
    <message>
        <source>Fade in</source>
        <translation>Entrada gradual</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>Salida gradual</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>Reproducir la selección</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Nivel</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Siguiente</translation>
    </message>
    <message>
        <source>Next: name the tone</source>
        <translation>Siguiente: nombrar el tono</translation>
    </message>
    <message>
        <source>Name of the tone</source>
        <translation>Nombre del tono</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save the tone</source>
        <translation>Guardar el tono</translation>
    </message>
    <message>
        <source>Length of the file: %1</source>
        <translation>Duración del archivo: %1</translation>
    </message>
    <message>
        <source>Selection %1 long</source>
        <translation>Selección de %1</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Detener</translation>
    </message>
    <message>
        <source>Stop playing the selection</source>
        <translation>Detener la reproducción de la selección</translation>
    </message>
    <message>
        <source>Give the tone a name.</source>
        <translation>Ponga un nombre al tono.</translation>
    </message>
    <message>
        <source>The tone could not be saved.</source>
        <translation>No se pudo guardar el tono.</translation>
    </message>
</context>
<context>
    <name>UIActionSheet</name>
    <message>
        <source>Options</source>
        <extracomment>What a screen reader calls an action sheet that has no title.</extracomment>
        <translation>Opciones</translation>
    </message>
</context>
<context>
    <name>UINavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
<context>
    <name>UINavigationItem</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
</context>
<context>
    <name>UIPickerView</name>
    <message>
        <source>Choices</source>
        <translation>Alternativas</translation>
    </message>
</context>
<context>
    <name>UITableViewCellAccessible</name>
    <message>
        <source>%1, playing</source>
        <extracomment>Read after a row&apos;s name while its tone plays; %1 is the row&apos;s name.</extracomment>
        <translation>%1, en reproducción</translation>
    </message>
    <message>
        <source>%L1 of %L2</source>
        <extracomment>A row&apos;s place in its list, read by a screen reader: row %L1 of %L2.</extracomment>
        <translation>%L1 de %L2</translation>
    </message>
</context>
<context>
    <name>UIWebView</name>
    <message>
        <source>Open this link in your browser? %1</source>
        <extracomment>%1 is the link&apos;s full address.</extracomment>
        <translation>¿Abrir este enlace en su navegador? %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
</context>
<context>
    <name>Utilities</name>
    <message>
        <source>Remove from Favourites</source>
        <translation>Quitar de favoritos</translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation>Añadir a favoritos</translation>
    </message>
    <message>
        <source>No microphone is available.</source>
        <translation>No hay ningún micrófono disponible.</translation>
    </message>
    <message>
        <source>No sound output device is available.</source>
        <translation>No hay ningún dispositivo de salida de sonido.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewActionSheet</name>
    <message>
        <source>It is in the folder %1, as %2.</source>
        <extracomment>After &quot;Image saved to Photos...&quot;: %1 is the folder, %2 the file&apos;s name.</extracomment>
        <translation>Está en la carpeta %1, como %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Guardar como fondo</translation>
    </message>
    <message>
        <source>Image saved to Photos. Scale and resize the image to your liking.</source>
        <translation>Imagen guardada en Fotos. Ajuste su tamaño a su gusto.</translation>
    </message>
    <message>
        <source>The picture could not be saved to Photos. Please try again.</source>
        <translation>No se pudo guardar la imagen en Fotos. Inténtelo de nuevo.</translation>
    </message>
    <message>
        <source>The picture from the server cannot be read, so it was not saved. Please try again.</source>
        <translation>La imagen del servidor no se puede leer, así que no se guardó. Inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewController</name>
    <message>
        <source>Tap the picture for options</source>
        <translation>Toque la imagen para ver opciones</translation>
    </message>
    <message>
        <source>The picture from the server cannot be shown. Please try again.</source>
        <translation>La imagen del servidor no se puede mostrar. Inténtelo de nuevo.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewView</name>
    <message>
        <source>Wallpaper: save or send it</source>
        <translation>Fondo de pantalla: guardarlo o enviarlo</translation>
    </message>
</context>
<context>
    <name>ZorbingPreviewActionSheet</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Zorb a Friend</source>
        <translation>Enviar a un amigo</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>Guardar como fondo</translation>
    </message>
</context>
</TS>
