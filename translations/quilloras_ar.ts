<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar_EG">
<context>
    <name>ABPeoplePickerNavigationController</name>
    <message>
        <source>All Contacts</source>
        <translation>كل جهات الاتصال</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>No Contacts</source>
        <translation>لا توجد جهات اتصال</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>A contact&apos;s value without a label of its own: an e-mail address.</extracomment>
        <translation>بريد إلكتروني</translation>
    </message>
    <message>
        <source>phone</source>
        <extracomment>A contact&apos;s value without a label of its own: a phone number.</extracomment>
        <translation>هاتف</translation>
    </message>
</context>
<context>
    <name>BaseListViewDelegate</name>
    <message>
        <source>Delegate Missing</source>
        <translation>المحتوى مفقود</translation>
    </message>
</context>
<context>
    <name>ClientTexts</name>
    <message>
        <source>Stopped waiting for the server.</source>
        <translation>توقف انتظار الخادم.</translation>
    </message>
    <message>
        <source>No server answers at %1.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8642.</extracomment>
        <translation>لا يوجد خادم يستجيب على %1.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified, so nothing was sent to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 is the TLS library&apos;s own reason, in English.</extracomment>
        <translation>تعذّر التحقق من شهادة الخادم، لذا لم يُرسَل شيء إلى %1 (%2).</translation>
    </message>
    <message>
        <source>The connection to %1 ended before the server&apos;s reply was complete.</source>
        <extracomment>%1 is the server&apos;s host and port.</extracomment>
        <translation>انقطع الاتصال بـ %1 قبل أن يكتمل رد الخادم.</translation>
    </message>
    <message>
        <source>The server did not answer for %1.</source>
        <extracomment>%1 is a time such as &quot;10 seconds&quot;.</extracomment>
        <translation>لم يستجب الخادم طوال %1.</translation>
    </message>
    <message>
        <source>The server did not send its whole reply within %1.</source>
        <extracomment>%1 is a time such as &quot;30 seconds&quot;.</extracomment>
        <translation>لم يرسل الخادم رده كاملًا خلال %1.</translation>
    </message>
    <message>
        <source>The server&apos;s reply was larger than %1 MiB.</source>
        <extracomment>%1 is a number of mebibytes.</extracomment>
        <translation>كان رد الخادم أكبر من %1 ميبيبايت.</translation>
    </message>
    <message>
        <source>The transfer failed.</source>
        <translation>فشل النقل.</translation>
    </message>
    <message>
        <source>The server failed on the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 500.</extracomment>
        <translation>أخفق الخادم في تنفيذ الطلب (HTTP %1).</translation>
    </message>
    <message>
        <source>The server refused the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 404.</extracomment>
        <translation>رفض الخادم الطلب (HTTP %1).</translation>
    </message>
    <message>
        <source>The server sent the request elsewhere (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 302.</extracomment>
        <translation>أحال الخادم الطلب إلى مكان آخر (HTTP %1).</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not a reply (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 204.</extracomment>
        <translation>ما أرسله الخادم لم يكن ردًا صالحًا (HTTP %1).</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect to server, status %1</source>
        <extracomment>%1 is an HTTP status code or 0.</extracomment>
        <translation>تعذّر الاتصال بالخادم، الحالة %1</translation>
    </message>
    <message>
        <source>1 second</source>
        <extracomment>A time inside another message: &quot;did not answer for 1 second&quot;.</extracomment>
        <translation>ثانية واحدة</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <extracomment>A time inside another message: &quot;did not answer for %1 seconds&quot;.</extracomment>
        <translation>%1 ثانية</translation>
    </message>
    <message>
        <source>An address cannot hold the character &quot;|&quot;.</source>
        <translation>لا يمكن أن يحتوي العنوان على الحرف «|».</translation>
    </message>
    <message>
        <source>An address cannot hold a line break or another control character.</source>
        <translation>لا يمكن أن يحتوي العنوان على فاصل أسطر أو أي محرف تحكم آخر.</translation>
    </message>
    <message>
        <source>An address can be at most %1 bytes long.</source>
        <extracomment>%1 is a number of bytes.</extracomment>
        <translation>لا يمكن أن يزيد طول العنوان على %1 بايت.</translation>
    </message>
    <message>
        <source>The server keeps no pictures among favourites.</source>
        <translation>لا يحفظ الخادم صورًا ضمن المفضلة.</translation>
    </message>
    <message>
        <source>The server does not search its catalogue.</source>
        <translation>لا يتيح الخادم البحث في فهرسه.</translation>
    </message>
    <message>
        <source>The server does not keep favourites.</source>
        <translation>لا يحفظ الخادم المفضلة.</translation>
    </message>
    <message>
        <source>The server does not take tones made from your files.</source>
        <translation>لا يقبل الخادم النغمات المصنوعة من ملفاتك.</translation>
    </message>
    <message>
        <source>The server sent an unusable subscriber id</source>
        <translation>أرسل الخادم معرّف مشترك غير صالح</translation>
    </message>
    <message>
        <source>The selection lies outside the sound.</source>
        <translation>التحديد خارج حدود الصوت.</translation>
    </message>
    <message>
        <source>The selection is empty: its end must come after its start.</source>
        <translation>التحديد فارغ: يجب أن تأتي نهايته بعد بدايته.</translation>
    </message>
    <message>
        <source>A tone is at most %1 seconds long; this selection is %2 seconds.</source>
        <extracomment>%1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.</extracomment>
        <translation>لا تتجاوز مدة النغمة %1 ثانية؛ وهذا التحديد مدته %2 ثانية.</translation>
    </message>
    <message>
        <source>The selection holds no sound.</source>
        <translation>لا يحتوي التحديد على أي صوت.</translation>
    </message>
    <message>
        <source>The selection could not be brought to the tone&apos;s sample rate.</source>
        <translation>تعذّر تحويل التحديد إلى معدل العينات الخاص بالنغمة.</translation>
    </message>
</context>
<context>
    <name>EMailPromptView</name>
    <message>
        <source>Enter your e-mail address and press Return to have the item sent to you.</source>
        <translation>أدخل عنوان بريدك الإلكتروني واضغط Enter ليُرسَل إليك العنصر.</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>عنوان البريد الإلكتروني</translation>
    </message>
</context>
<context>
    <name>EMailPromptViewController</name>
    <message>
        <source>Input E-Mail</source>
        <translation>إدخال البريد</translation>
    </message>
    <message>
        <source>Please enter your e-mail address.</source>
        <translation>يرجى إدخال عنوان بريدك الإلكتروني.</translation>
    </message>
</context>
<context>
    <name>FavoriteListViewDelegate</name>
    <message>
        <source>Send or share %1</source>
        <extracomment>The accessible name of a favourite row&apos;s &quot;+&quot; button; %1 is the item&apos;s name.</extracomment>
        <translation>إرسال %1 أو مشاركتها</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>تنزيل</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>إرسال النغمة إلى: %1؟</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>تغيير</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Your feedback</source>
        <translation>ملاحظاتك</translation>
    </message>
</context>
<context>
    <name>FeedbackViewController</name>
    <message>
        <source>Submit</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>The feedback text is empty. Please type your feedback first.</source>
        <translation>نص الملاحظات فارغ. يرجى كتابة ملاحظاتك أولًا.</translation>
    </message>
</context>
<context>
    <name>ListSource</name>
    <message>
        <source>You have no favourites yet. The tones you mark as favourites are listed here.</source>
        <translation>ليست لديك مفضلات بعد. النغمات التي تضيفها إلى المفضلة تظهر هنا.</translation>
    </message>
    <message>
        <source>You have no favourites yet. The tones and pictures you mark with the heart are listed here.</source>
        <translation>ليست لديك مفضلات بعد. النغمات والصور التي تميّزها بالقلب تظهر هنا.</translation>
    </message>
    <message>
        <source>You have kept no tones yet. Record your voice over a tone with its microphone, then tap Save, and the tone is listed here.</source>
        <translation>لم تحتفظ بأي نغمة بعد. سجّل صوتك على نغمة بالميكروفون، ثم اضغط «حفظ»، وستظهر النغمة هنا.</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>إنشاء نغمة من ملف</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>Loading...</source>
        <translation>جارٍ التحميل…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>إخفاء المشغل</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>إخفاء</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>إرسال إلى بريدي الإلكتروني</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
</context>
<context>
    <name>ListViewController</name>
    <message>
        <source>Main Menu</source>
        <extracomment>The title of the first screen.</extracomment>
        <translation>القائمة الرئيسية</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Play</source>
        <extracomment>The panel&apos;s play button; %1 is the tone&apos;s name.</extracomment>
        <translation>تشغيل</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>تشغيل %1</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>إرسال النغمة إلى: %1؟</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>تغيير</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>Play %1 sound effect</source>
        <extracomment>A soundboard button; %1 is the effect&apos;s name, taken from its sound file.</extracomment>
        <translation>تشغيل المؤثر الصوتي %1</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>جارٍ التحميل…</translation>
    </message>
</context>
<context>
    <name>MainListView</name>
    <message>
        <source>Play a sound effect</source>
        <translation>تشغيل مؤثر صوتي</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>جارٍ التحميل…</translation>
    </message>
    <message>
        <source>#1c1c20</source>
        <translation>#1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>إخفاء المشغل</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>إخفاء</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>إرسال إلى بريدي الإلكتروني</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
</context>
<context>
    <name>PersonalizeView</name>
    <message>
        <source>Wallpaper preview</source>
        <translation>معاينة الخلفية</translation>
    </message>
    <message>
        <source>Type your own text for this wallpaper and press Return.</source>
        <translation>اكتب نصك الخاص لهذه الخلفية واضغط Enter.</translation>
    </message>
    <message>
        <source>Your text on the wallpaper</source>
        <translation>نصك على الخلفية</translation>
    </message>
    <message>
        <source>Your text</source>
        <translation>نصك</translation>
    </message>
</context>
<context>
    <name>PersonalizeViewController</name>
    <message numerus="yes">
        <source>%Ln character left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>لم يبقَ أي حرف</numerusform>
            <numerusform>بقي حرف واحد</numerusform>
            <numerusform>بقي حرفان</numerusform>
            <numerusform>بقيت %Ln أحرف</numerusform>
            <numerusform>بقي %Ln حرفًا</numerusform>
            <numerusform>بقي %Ln حرف</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln characters left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>لم يبقَ أي حرف</numerusform>
            <numerusform>بقي حرف واحد</numerusform>
            <numerusform>بقي حرفان</numerusform>
            <numerusform>بقيت %Ln أحرف</numerusform>
            <numerusform>بقي %Ln حرفًا</numerusform>
            <numerusform>بقي %Ln حرف</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaybackView</name>
    <message>
        <source>Name your tone</source>
        <translation>سمِّ نغمتك</translation>
    </message>
    <message>
        <source>Name of your tone</source>
        <translation>اسم نغمتك</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Tap to play or stop. Press Save to keep, send or share your tone.</source>
        <translation>اضغط للتشغيل أو الإيقاف. اضغط «حفظ» للاحتفاظ بنغمتك أو إرسالها أو مشاركتها.</translation>
    </message>
</context>
<context>
    <name>PlaybackViewController</name>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>معاينة</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Play your tone</source>
        <translation>تشغيل نغمتك</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>تنزيل</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>إرسال النغمة إلى: %1؟</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>تغيير</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
    <message>
        <source>Tone sent to %1</source>
        <extracomment>%1 is the e-mail address the tone was sent to.</extracomment>
        <translation>أُرسلت النغمة إلى %1</translation>
    </message>
    <message>
        <source>Item Saved to My Stuff</source>
        <translation>حُفظ في «My Stuff»</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>RTL</translation>
    </message>
</context>
<context>
    <name>QuillorasAppDelegate</name>
    <message>
        <source>Start Afresh makes it known again. Favourites and tones kept under its old id are gone.</source>
        <extracomment>Added to the start-up alert when the server no longer knows this computer; &quot;Start Afresh&quot; is the alert&apos;s button of that name.</extracomment>
        <translation>«البدء من جديد» يعرّف الخادم بهذا الحاسوب مرة أخرى. تضيع المفضلات والنغمات المحفوظة بمعرّفه القديم.</translation>
    </message>
    <message>
        <source>Start Afresh</source>
        <translation>البدء من جديد</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <extracomment>Added to the start-up alert; %1 is the content server&apos;s host and port.</extracomment>
        <translation>الخادم: %1</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>إعادة المحاولة</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>جارٍ التحميل…</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>Tap the button and record your voice over the theme. Press Next when you are done.</source>
        <translation>اضغط الزر وسجّل صوتك على اللحن. اضغط «التالي» عند الانتهاء.</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>تسجيل</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>جارٍ التسجيل…</translation>
    </message>
    <message>
        <source>Recording time</source>
        <translation>مدة التسجيل</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>تشغيل التسجيل</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>استماع</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>جارٍ التحميل…</translation>
    </message>
</context>
<context>
    <name>RecordViewController</name>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>تسجيل</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>إيقاف التسجيل</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>The record screen&apos;s button that plays the recording back, or stops it.</extracomment>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>استماع</translation>
    </message>
    <message>
        <source>Stop playing the recording</source>
        <translation>إيقاف تشغيل التسجيل</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>تشغيل التسجيل</translation>
    </message>
    <message>
        <source>Your recording is not saved. Throw it away?</source>
        <translation>لم يُحفظ تسجيلك. هل تريد حذفه؟</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>الاحتفاظ به</translation>
    </message>
    <message>
        <source>Throw Away</source>
        <translation>حذفه</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Search tones and pictures</source>
        <translation>ابحث عن النغمات والصور</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>جارٍ البحث…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>مستوى الصوت</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>إخفاء المشغل</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>إخفاء</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>إرسال إلى بريدي الإلكتروني</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
</context>
<context>
    <name>SearchViewController</name>
    <message>
        <source>The server is not answering. Searching again when you type.</source>
        <translation>الخادم لا يستجيب. سيُعاد البحث عندما تكتب.</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>نتائج البحث</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>مسح البحث</translation>
    </message>
    <message>
        <source>No tones or pictures match &quot;%1&quot;.</source>
        <extracomment>%1 is the text searched for.</extracomment>
        <translation>لا توجد نغمات أو صور تطابق «%1».</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>To (e-mail address or phone number)</source>
        <translation>إلى (عنوان بريد إلكتروني أو رقم هاتف)</translation>
    </message>
    <message>
        <source>To</source>
        <translation>إلى</translation>
    </message>
    <message>
        <source>Choose from the address book</source>
        <translation>اختر من دفتر العناوين</translation>
    </message>
    <message>
        <source>From</source>
        <translation>من</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>الرسالة</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>إرسال</translation>
    </message>
</context>
<context>
    <name>ShareViewController</name>
    <message>
        <source>Share</source>
        <translation>مشاركة</translation>
    </message>
    <message>
        <source>This contact&apos;s address cannot be used. %1</source>
        <extracomment>%1 says what is wrong with the contact&apos;s address.</extracomment>
        <translation>لا يمكن استخدام عنوان جهة الاتصال هذه. %1</translation>
    </message>
    <message>
        <source>An error has occured.
Please try again.</source>
        <translation>حدث خطأ.
يرجى المحاولة مرة أخرى.</translation>
    </message>
</context>
<context>
    <name>SubMenuListViewDelegate</name>
    <message numerus="yes">
        <source>[%L1 of %Ln] Load more ...</source>
        <extracomment>The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap loads more.</extracomment>
        <translation>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
            <numerusform>[%L1 من %Ln] تحميل المزيد…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyView</name>
    <message>
        <source>Question</source>
        <translation>السؤال</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>الإجابات</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>جارٍ التحميل…</translation>
    </message>
</context>
<context>
    <name>SurveyViewController</name>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>This survey has no choices to answer.</source>
        <translation>لا يحتوي هذا الاستطلاع على إجابات للاختيار.</translation>
    </message>
</context>
<context>
    <name>TextDisplayItemView</name>
    <message>
        <source>Page text</source>
        <translation>نص الصفحة</translation>
    </message>
</context>
<context>
    <name>ToneMakerViewController</name>
    <message>
        <source>Start at %1</source>
        <translation>البداية عند %1</translation>
    </message>
    <message>
        <source>End at %1</source>
        <translation>النهاية عند %1</translation>
    </message>
    <message>
        <source>Make a tone</source>
        <translation>إنشاء نغمة</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>إنشاء نغمة من ملف</translation>
    </message>
    <message>
        <source>Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)</source>
        <translation>ملفات صوتية (*.mp3 *.wav *.flac *.ogg *.oga);;كل الملفات (*)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>جارٍ قراءة الملف…</translation>
    </message>
    <message>
        <source>Reading the file</source>
        <translation>جارٍ قراءة الملف</translation>
    </message>
    <message>
        <source>The whole file</source>
        <translation>الملف كاملًا</translation>
    </message>
    <message>
        <source>The selection</source>
        <translation>الجزء المحدد</translation>
    </message>
    <message>
        <source>Fade in</source>
        <translation>تلاشٍ تدريجي للدخول</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>تلاشٍ تدريجي للخروج</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>تشغيل</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>تشغيل الجزء المحدد</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>المستوى</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>Next: name the tone</source>
        <translation>التالي: تسمية النغمة</translation>
    </message>
    <message>
        <source>Name of the tone</source>
        <translation>اسم النغمة</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Save the tone</source>
        <translation>حفظ النغمة</translation>
    </message>
    <message>
        <source>Length of the file: %1</source>
        <translation>طول الملف: %1</translation>
    </message>
    <message>
        <source>Selection %1 long</source>
        <translation>الجزء المحدد طوله %1</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Stop playing the selection</source>
        <translation>إيقاف تشغيل الجزء المحدد</translation>
    </message>
    <message>
        <source>Give the tone a name.</source>
        <translation>أعطِ النغمة اسمًا.</translation>
    </message>
    <message>
        <source>The tone could not be saved.</source>
        <translation>تعذّر حفظ النغمة.</translation>
    </message>
</context>
<context>
    <name>UIActionSheet</name>
    <message>
        <source>Options</source>
        <extracomment>What a screen reader calls an action sheet that has no title.</extracomment>
        <translation>خيارات</translation>
    </message>
</context>
<context>
    <name>UINavigationBar</name>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
</context>
<context>
    <name>UINavigationItem</name>
    <message>
        <source>Back</source>
        <translation>رجوع</translation>
    </message>
</context>
<context>
    <name>UIPickerView</name>
    <message>
        <source>Choices</source>
        <translation>الاختيارات</translation>
    </message>
</context>
<context>
    <name>UITableViewCellAccessible</name>
    <message>
        <source>%1, playing</source>
        <extracomment>Read after a row&apos;s name while its tone plays; %1 is the row&apos;s name.</extracomment>
        <translation>%1، قيد التشغيل</translation>
    </message>
    <message>
        <source>%L1 of %L2</source>
        <extracomment>A row&apos;s place in its list, read by a screen reader: row %L1 of %L2.</extracomment>
        <translation>%L1 من %L2</translation>
    </message>
</context>
<context>
    <name>UIWebView</name>
    <message>
        <source>Open this link in your browser? %1</source>
        <extracomment>%1 is the link&apos;s full address.</extracomment>
        <translation>هل تريد فتح هذا الرابط في متصفحك؟ %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>فتح</translation>
    </message>
</context>
<context>
    <name>Utilities</name>
    <message>
        <source>Remove from Favourites</source>
        <translation>إزالة من المفضلة</translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation>إضافة إلى المفضلة</translation>
    </message>
    <message>
        <source>No microphone is available.</source>
        <translation>لا يتوفر ميكروفون.</translation>
    </message>
    <message>
        <source>No sound output device is available.</source>
        <translation>لا يتوفر جهاز لإخراج الصوت.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewActionSheet</name>
    <message>
        <source>It is in the folder %1, as %2.</source>
        <extracomment>After &quot;Image saved to Photos...&quot;: %1 is the folder, %2 the file&apos;s name.</extracomment>
        <translation>إنها في المجلد %1 باسم %2.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>حفظ كخلفية</translation>
    </message>
    <message>
        <source>Image saved to Photos. Scale and resize the image to your liking.</source>
        <translation>حُفظت الصورة في «الصور». غيّر حجمها كما تشاء.</translation>
    </message>
    <message>
        <source>The picture could not be saved to Photos. Please try again.</source>
        <translation>تعذّر حفظ الصورة في «الصور». يرجى المحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>The picture from the server cannot be read, so it was not saved. Please try again.</source>
        <translation>تعذّرت قراءة الصورة الواردة من الخادم، فلم تُحفظ. يرجى المحاولة مرة أخرى.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewController</name>
    <message>
        <source>Tap the picture for options</source>
        <translation>اضغط على الصورة لعرض الخيارات</translation>
    </message>
    <message>
        <source>The picture from the server cannot be shown. Please try again.</source>
        <translation>تعذّر عرض الصورة الواردة من الخادم. يرجى المحاولة مرة أخرى.</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewView</name>
    <message>
        <source>Wallpaper: save or send it</source>
        <translation>الخلفية: احفظها أو أرسلها</translation>
    </message>
</context>
<context>
    <name>ZorbingPreviewActionSheet</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Zorb a Friend</source>
        <translation>إرسال إلى صديق</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>حفظ كخلفية</translation>
    </message>
</context>
</TS>
