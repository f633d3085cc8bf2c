<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>ABPeoplePickerNavigationController</name>
    <message>
        <source>All Contacts</source>
        <translation>すべての連絡先</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>No Contacts</source>
        <translation>連絡先がありません</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>A contact&apos;s value without a label of its own: an e-mail address.</extracomment>
        <translation>メール</translation>
    </message>
    <message>
        <source>phone</source>
        <extracomment>A contact&apos;s value without a label of its own: a phone number.</extracomment>
        <translation>電話</translation>
    </message>
</context>
<context>
    <name>BaseListViewDelegate</name>
    <message>
        <source>Delegate Missing</source>
        <translation>内容がありません</translation>
    </message>
</context>
<context>
    <name>ClientTexts</name>
    <message>
        <source>Stopped waiting for the server.</source>
        <translation>サーバーの応答待ちを中止しました。</translation>
    </message>
    <message>
        <source>No server answers at %1.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8642.</extracomment>
        <translation>%1 で応答するサーバーがありません。</translation>
    </message>
    <message>
        <source>The server&apos;s certificate could not be verified, so nothing was sent to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 is the TLS library&apos;s own reason, in English.</extracomment>
        <translation>サーバーの証明書を検証できなかったため、%1 には何も送信していません（%2）。</translation>
    </message>
    <message>
        <source>The connection to %1 ended before the server&apos;s reply was complete.</source>
        <extracomment>%1 is the server&apos;s host and port.</extracomment>
        <translation>サーバーの応答が完了する前に %1 との接続が切れました。</translation>
    </message>
    <message>
        <source>The server did not answer for %1.</source>
        <extracomment>%1 is a time such as &quot;10 seconds&quot;.</extracomment>
        <translation>サーバーが %1 応答しませんでした。</translation>
    </message>
    <message>
        <source>The server did not send its whole reply within %1.</source>
        <extracomment>%1 is a time such as &quot;30 seconds&quot;.</extracomment>
        <translation>サーバーは %1 以内に応答を最後まで送りませんでした。</translation>
    </message>
    <message>
        <source>The server&apos;s reply was larger than %1 MiB.</source>
        <extracomment>%1 is a number of mebibytes.</extracomment>
        <translation>サーバーの応答が %1 MiB を超えていました。</translation>
    </message>
    <message>
        <source>The transfer failed.</source>
        <translation>転送に失敗しました。</translation>
    </message>
    <message>
        <source>The server failed on the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 500.</extracomment>
        <translation>サーバーが要求の処理に失敗しました（HTTP %1）。</translation>
    </message>
    <message>
        <source>The server refused the request (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 404.</extracomment>
        <translation>サーバーが要求を拒否しました（HTTP %1）。</translation>
    </message>
    <message>
        <source>The server sent the request elsewhere (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 302.</extracomment>
        <translation>サーバーが要求を別の場所へ転送しました（HTTP %1）。</translation>
    </message>
    <message>
        <source>The server&apos;s answer was not a reply (HTTP %1).</source>
        <extracomment>%1 is an HTTP status code, e.g. 204.</extracomment>
        <translation>サーバーから返ってきたものは有効な応答ではありませんでした（HTTP %1）。</translation>
    </message>
    <message>
        <source>Couldn&apos;t connect to server, status %1</source>
        <extracomment>%1 is an HTTP status code or 0.</extracomment>
        <translation>サーバーに接続できませんでした。ステータス %1</translation>
    </message>
    <message>
        <source>1 second</source>
        <extracomment>A time inside another message: &quot;did not answer for 1 second&quot;.</extracomment>
        <translation>1 秒</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <extracomment>A time inside another message: &quot;did not answer for %1 seconds&quot;.</extracomment>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>An address cannot hold the character &quot;|&quot;.</source>
        <translation>アドレスに文字「|」は使えません。</translation>
    </message>
    <message>
        <source>An address cannot hold a line break or another control character.</source>
        <translation>アドレスに改行やその他の制御文字は使えません。</translation>
    </message>
    <message>
        <source>An address can be at most %1 bytes long.</source>
        <extracomment>%1 is a number of bytes.</extracomment>
        <translation>アドレスの長さは最大 %1 バイトです。</translation>
    </message>
    <message>
        <source>The server keeps no pictures among favourites.</source>
        <translation>このサーバーはお気に入りに画像を保存しません。</translation>
    </message>
    <message>
        <source>The server does not search its catalogue.</source>
        <translation>このサーバーはカタログの検索に対応していません。</translation>
    </message>
    <message>
        <source>The server does not keep favourites.</source>
        <translation>このサーバーはお気に入りを保存しません。</translation>
    </message>
    <message>
        <source>The server does not take tones made from your files.</source>
        <translation>このサーバーは、あなたのファイルから作った着信音を受け付けません。</translation>
    </message>
    <message>
        <source>The server sent an unusable subscriber id</source>
        <translation>サーバーから使用できない加入者 ID が送られてきました</translation>
    </message>
    <message>
        <source>The selection lies outside the sound.</source>
        <translation>選択範囲がサウンドの外にあります。</translation>
    </message>
    <message>
        <source>The selection is empty: its end must come after its start.</source>
        <translation>選択範囲が空です。終わりは始まりより後にしてください。</translation>
    </message>
    <message>
        <source>A tone is at most %1 seconds long; this selection is %2 seconds.</source>
        <extracomment>%1 and %2 are numbers of seconds with one decimal, e.g. 30.0 and 31.5.</extracomment>
        <translation>着信音の長さは最大 %1 秒です。この選択範囲は %2 秒あります。</translation>
    </message>
    <message>
        <source>The selection holds no sound.</source>
        <translation>選択範囲に音が入っていません。</translation>
    </message>
    <message>
        <source>The selection could not be brought to the tone&apos;s sample rate.</source>
        <translation>選択範囲を着信音のサンプリングレートに変換できませんでした。</translation>
    </message>
</context>
<context>
    <name>EMailPromptView</name>
    <message>
        <source>Enter your e-mail address and press Return to have the item sent to you.</source>
        <translation>メールアドレスを入力して Enter キーを押すと、アイテムが届きます。</translation>
    </message>
    <message>
        <source>E-mail address</source>
        <translation>メールアドレス</translation>
    </message>
</context>
<context>
    <name>EMailPromptViewController</name>
    <message>
        <source>Input E-Mail</source>
        <translation>メールアドレス入力</translation>
    </message>
    <message>
        <source>Please enter your e-mail address.</source>
        <translation>メールアドレスを入力してください。</translation>
    </message>
</context>
<context>
    <name>FavoriteListViewDelegate</name>
    <message>
        <source>Send or share %1</source>
        <extracomment>The accessible name of a favourite row&apos;s &quot;+&quot; button; %1 is the item&apos;s name.</extracomment>
        <translation>%1を送信または共有</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>%1 に着信音を送信しますか?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>FeedbackView</name>
    <message>
        <source>Your feedback</source>
        <translation>フィードバック</translation>
    </message>
</context>
<context>
    <name>FeedbackViewController</name>
    <message>
        <source>Submit</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>The feedback text is empty. Please type your feedback first.</source>
        <translation>フィードバックが空です。先に内容を入力してください。</translation>
    </message>
</context>
<context>
    <name>ListSource</name>
    <message>
        <source>You have no favourites yet. The tones you mark as favourites are listed here.</source>
        <translation>お気に入りはまだありません。お気に入りに登録した着信音がここに表示されます。</translation>
    </message>
    <message>
        <source>You have no favourites yet. The tones and pictures you mark with the heart are listed here.</source>
        <translation>お気に入りはまだありません。ハートを付けた着信音や画像がここに表示されます。</translation>
    </message>
    <message>
        <source>You have kept no tones yet. Record your voice over a tone with its microphone, then tap Save, and the tone is listed here.</source>
        <translation>保存した着信音はまだありません。マイクで着信音に合わせて声を録音し、「保存」をタップすると、ここに表示されます。</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>ファイルから着信音を作成</translation>
    </message>
</context>
<context>
    <name>ListView</name>
    <message>
        <source>Loading...</source>
        <translation>読み込み中…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>音量レベル</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>プレーヤーを隠す</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隠す</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>自分のメールアドレスに送信</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>ListViewController</name>
    <message>
        <source>Main Menu</source>
        <extracomment>The title of the first screen.</extracomment>
        <translation>メインメニュー</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Play</source>
        <extracomment>The panel&apos;s play button; %1 is the tone&apos;s name.</extracomment>
        <translation>再生</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>%1を再生</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>%1 に着信音を送信しますか?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Play %1 sound effect</source>
        <extracomment>A soundboard button; %1 is the effect&apos;s name, taken from its sound file.</extracomment>
        <translation>効果音「%1」を再生</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>読み込み中…</translation>
    </message>
</context>
<context>
    <name>MainListView</name>
    <message>
        <source>Play a sound effect</source>
        <translation>効果音を再生</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込み中…</translation>
    </message>
    <message>
        <source>#1c1c20</source>
        <translation>#1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>音量レベル</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>プレーヤーを隠す</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隠す</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>自分のメールアドレスに送信</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>PersonalizeView</name>
    <message>
        <source>Wallpaper preview</source>
        <translation>壁紙のプレビュー</translation>
    </message>
    <message>
        <source>Type your own text for this wallpaper and press Return.</source>
        <translation>この壁紙に入れる文字を入力して Enter キーを押してください。</translation>
    </message>
    <message>
        <source>Your text on the wallpaper</source>
        <translation>壁紙に入れる文字</translation>
    </message>
    <message>
        <source>Your text</source>
        <translation>テキスト</translation>
    </message>
</context>
<context>
    <name>PersonalizeViewController</name>
    <message numerus="yes">
        <source>%Ln character left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>残り %Ln 文字</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln characters left</source>
        <extracomment>Under the personal-text field: how many more characters the text may have.</extracomment>
        <translation>
            <numerusform>残り %Ln 文字</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PlaybackView</name>
    <message>
        <source>Name your tone</source>
        <translation>着信音に名前を付けてください</translation>
    </message>
    <message>
        <source>Name of your tone</source>
        <translation>着信音の名前</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>音量レベル</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Tap to play or stop. Press Save to keep, send or share your tone.</source>
        <translation>タップで再生・停止します。「保存」を押すと、着信音を保存・送信・共有できます。</translation>
    </message>
</context>
<context>
    <name>PlaybackViewController</name>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Play your tone</source>
        <translation>着信音を再生</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Download It</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>Share It</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Send tone to: %1?</source>
        <extracomment>%1 is the e-mail address the tone goes to.</extracomment>
        <translation>%1 に着信音を送信しますか?</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Tone sent to %1</source>
        <extracomment>%1 is the e-mail address the tone was sent to.</extracomment>
        <translation>%1 に着信音を送信しました</translation>
    </message>
    <message>
        <source>Item Saved to My Stuff</source>
        <translation>「My Stuff」に保存しました</translation>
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
        <translation>「最初からやり直す」でこのコンピューターを登録し直します。以前の ID で保存したお気に入りや着信音は失われます。</translation>
    </message>
    <message>
        <source>Start Afresh</source>
        <translation>最初からやり直す</translation>
    </message>
    <message>
        <source>Server: %1</source>
        <extracomment>Added to the start-up alert; %1 is the content server&apos;s host and port.</extracomment>
        <translation>サーバー: %1</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Loading...</source>
        <extracomment>The sheet shown while the client waits for the server.</extracomment>
        <translation>読み込み中…</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>Tap the button and record your voice over the theme. Press Next when you are done.</source>
        <translation>ボタンをタップして、テーマに合わせて声を録音します。終わったら「次へ」を押してください。</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>録音</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>録音中…</translation>
    </message>
    <message>
        <source>Recording time</source>
        <translation>録音時間</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>音量レベル</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>録音を再生</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>聴く</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込み中…</translation>
    </message>
</context>
<context>
    <name>RecordViewController</name>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>録音</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>録音を停止</translation>
    </message>
    <message>
        <source>Stop</source>
        <extracomment>The record screen&apos;s button that plays the recording back, or stops it.</extracomment>
        <translation>停止</translation>
    </message>
    <message>
        <source>Listen</source>
        <translation>聴く</translation>
    </message>
    <message>
        <source>Stop playing the recording</source>
        <translation>録音の再生を停止</translation>
    </message>
    <message>
        <source>Play the recording</source>
        <translation>録音を再生</translation>
    </message>
    <message>
        <source>Your recording is not saved. Throw it away?</source>
        <translation>録音は保存されていません。破棄しますか?</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>残す</translation>
    </message>
    <message>
        <source>Throw Away</source>
        <translation>破棄</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Search tones and pictures</source>
        <translation>着信音と画像を検索</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>検索中…</translation>
    </message>
    <message>
        <source>#cc1c1c20</source>
        <translation>#cc1c1c20</translation>
    </message>
    <message>
        <source>Sound level</source>
        <translation>音量レベル</translation>
    </message>
    <message>
        <source>Hide the player</source>
        <translation>プレーヤーを隠す</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隠す</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Send to my e-mail address</source>
        <translation>自分のメールアドレスに送信</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>SearchViewController</name>
    <message>
        <source>The server is not answering. Searching again when you type.</source>
        <translation>サーバーが応答しません。入力すると再度検索します。</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>検索結果</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>検索をクリア</translation>
    </message>
    <message>
        <source>No tones or pictures match &quot;%1&quot;.</source>
        <extracomment>%1 is the text searched for.</extracomment>
        <translation>「%1」に一致する着信音や画像はありません。</translation>
    </message>
</context>
<context>
    <name>ShareView</name>
    <message>
        <source>To (e-mail address or phone number)</source>
        <translation>宛先(メールアドレスまたは電話番号)</translation>
    </message>
    <message>
        <source>To</source>
        <translation>宛先</translation>
    </message>
    <message>
        <source>Choose from the address book</source>
        <translation>アドレス帳から選択</translation>
    </message>
    <message>
        <source>From</source>
        <translation>差出人</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>ShareViewController</name>
    <message>
        <source>Share</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>This contact&apos;s address cannot be used. %1</source>
        <extracomment>%1 says what is wrong with the contact&apos;s address.</extracomment>
        <translation>この連絡先のアドレスは使用できません。%1</translation>
    </message>
    <message>
        <source>An error has occured.
Please try again.</source>
        <translation>エラーが発生しました。
もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>SubMenuListViewDelegate</name>
    <message numerus="yes">
        <source>[%L1 of %Ln] Load more ...</source>
        <extracomment>The last row of a long list: %L1 rows of the %Ln the category has are shown, a tap loads more.</extracomment>
        <translation>
            <numerusform>[%Ln 件中 %L1 件] さらに読み込む…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SurveyView</name>
    <message>
        <source>Question</source>
        <translation>質問</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>回答</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>読み込み中…</translation>
    </message>
</context>
<context>
    <name>SurveyViewController</name>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>This survey has no choices to answer.</source>
        <translation>このアンケートには選べる回答がありません。</translation>
    </message>
</context>
<context>
    <name>TextDisplayItemView</name>
    <message>
        <source>Page text</source>
        <translation>ページの本文</translation>
    </message>
</context>
<context>
    <name>ToneMakerViewController</name>
    <message>
        <source>Start at %1</source>
        <translation>開始 %1</translation>
    </message>
    <message>
        <source>End at %1</source>
        <translation>終了 %1</translation>
    </message>
    <message>
        <source>Make a tone</source>
        <translation>着信音を作成</translation>
    </message>
    <message>
        <source>Make a tone from a file</source>
        <translation>ファイルから着信音を作成</translation>
    </message>
    <message>
        <source>Sound files (*.mp3 *.wav *.flac *.ogg *.oga);;All files (*)</source>
        <translation>音声ファイル (*.mp3 *.wav *.flac *.ogg *.oga);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>ファイルを読み込み中…</translation>
    </message>
    <message>
        <source>Reading the file</source>
        <translation>ファイルを読み込み中</translation>
    </message>
    <message>
        <source>The whole file</source>
        <translation>ファイル全体</translation>
    </message>
    <message>
        <source>The selection</source>
        <translation>選択範囲</translation>
    </message>
    <message>
        <source>Fade in</source>
        <translation>フェードイン</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>フェードアウト</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Play the selection</source>
        <translation>選択範囲を再生</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>レベル</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Next: name the tone</source>
        <translation>次へ: 名前を付ける</translation>
    </message>
    <message>
        <source>Name of the tone</source>
        <translation>着信音の名前</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Save the tone</source>
        <translation>着信音を保存</translation>
    </message>
    <message>
        <source>Length of the file: %1</source>
        <translation>ファイルの長さ: %1</translation>
    </message>
    <message>
        <source>Selection %1 long</source>
        <translation>選択範囲 %1</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stop playing the selection</source>
        <translation>選択範囲の再生を停止</translation>
    </message>
    <message>
        <source>Give the tone a name.</source>
        <translation>着信音に名前を付けてください。</translation>
    </message>
    <message>
        <source>The tone could not be saved.</source>
        <translation>着信音を保存できませんでした。</translation>
    </message>
</context>
<context>
    <name>UIActionSheet</name>
    <message>
        <source>Options</source>
        <extracomment>What a screen reader calls an action sheet that has no title.</extracomment>
        <translation>オプション</translation>
    </message>
</context>
<context>
    <name>UINavigationBar</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>UINavigationItem</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>UIPickerView</name>
    <message>
        <source>Choices</source>
        <translation>選択肢</translation>
    </message>
</context>
<context>
    <name>UITableViewCellAccessible</name>
    <message>
        <source>%1, playing</source>
        <extracomment>Read after a row&apos;s name while its tone plays; %1 is the row&apos;s name.</extracomment>
        <translation>%1、再生中</translation>
    </message>
    <message>
        <source>%L1 of %L2</source>
        <extracomment>A row&apos;s place in its list, read by a screen reader: row %L1 of %L2.</extracomment>
        <translation>%L2 件中 %L1 件目</translation>
    </message>
</context>
<context>
    <name>UIWebView</name>
    <message>
        <source>Open this link in your browser? %1</source>
        <extracomment>%1 is the link&apos;s full address.</extracomment>
        <translation>このリンクをブラウザーで開きますか? %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開く</translation>
    </message>
</context>
<context>
    <name>Utilities</name>
    <message>
        <source>Remove from Favourites</source>
        <translation>お気に入りから削除</translation>
    </message>
    <message>
        <source>Add to Favourites</source>
        <translation>お気に入りに追加</translation>
    </message>
    <message>
        <source>No microphone is available.</source>
        <translation>使用できるマイクがありません。</translation>
    </message>
    <message>
        <source>No sound output device is available.</source>
        <translation>使用できる音声出力デバイスがありません。</translation>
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
        <translation>フォルダー %1 に %2 として保存されています。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>壁紙として保存</translation>
    </message>
    <message>
        <source>Image saved to Photos. Scale and resize the image to your liking.</source>
        <translation>画像を「写真」に保存しました。お好みで拡大・縮小してください。</translation>
    </message>
    <message>
        <source>The picture could not be saved to Photos. Please try again.</source>
        <translation>画像を「写真」に保存できませんでした。もう一度お試しください。</translation>
    </message>
    <message>
        <source>The picture from the server cannot be read, so it was not saved. Please try again.</source>
        <translation>サーバーの画像を読み取れないため、保存しませんでした。もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewController</name>
    <message>
        <source>Tap the picture for options</source>
        <translation>画像をタップしてオプションを表示</translation>
    </message>
    <message>
        <source>The picture from the server cannot be shown. Please try again.</source>
        <translation>サーバーの画像を表示できません。もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>WallpaperPreviewView</name>
    <message>
        <source>Wallpaper: save or send it</source>
        <translation>壁紙: 保存または送信</translation>
    </message>
</context>
<context>
    <name>ZorbingPreviewActionSheet</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Zorb a Friend</source>
        <translation>友達に送る</translation>
    </message>
    <message>
        <source>Save as Wallpaper</source>
        <translation>壁紙として保存</translation>
    </message>
</context>
</TS>
