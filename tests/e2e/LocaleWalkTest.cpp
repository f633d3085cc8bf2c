// The real app started in each language it ships, walked from the main menu through a tone
// category, its player, an alert and the share form, every text read the way a screen reader
// reads it: none is the English source where the language has its own text, none is empty,
// none is cut or spills out of its control or the window. In a language read right to left
// the window is mirrored. With QUILLORAS_E2E_SCREENSHOTS set, the Arabic and Japanese walks are
// saved as pictures.

#include "AppSession.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace {

/// The client's own texts of one language, from its translation source: each English source
/// text with what the language says for it, as patterns that match a text once its "%1" or
/// "%n" has been filled in.
class Translations {
  public:
    explicit Translations(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QXmlStreamReader xml(&file);
        QString source;
        QStringList forms;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == u"message") {
                    source.clear();
                    forms.clear();
                } else if (xml.name() == u"source") {
                    source = xml.readElementText();
                } else if (xml.name() == u"translation") {
                    if (xml.attributes().value("type") == u"vanished" ||
                        xml.attributes().value("type") == u"obsolete")
                        source.clear();
                    const QString text =
                        xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    if (!text.isEmpty())
                        forms << text;
                } else if (xml.name() == u"numerusform") {
                    forms << xml.readElementText();
                }
            } else if (xml.isEndElement() && xml.name() == u"message" && !source.isEmpty()) {
                add(source, forms);
            }
        }
        loaded_ = !xml.hasError() && !entries_.empty();
    }

    bool loaded() const { return loaded_; }

    /// The source text that this English text is, when the language says it otherwise.
    std::optional<QString> untranslated(const QString& text) const {
        for (const Entry& e : entries_)
            if (e.differs && e.source.match(text).hasMatch())
                return e.sourceText;
        return std::nullopt;
    }
    /// Whether the text is one of the client's own, in English or in the language.
    bool own(const QString& text) const {
        for (const Entry& e : entries_) {
            if (e.source.match(text).hasMatch())
                return true;
            for (const auto& t : e.translations)
                if (t.match(text).hasMatch())
                    return true;
        }
        return false;
    }

  private:
    struct Entry {
        QString sourceText;
        QRegularExpression source;
        std::vector<QRegularExpression> translations;
        bool differs = false;
    };

    /// A text with its place markers standing for anything; none when too little of it is
    /// fixed to tell it from a server's text.
    static std::optional<QRegularExpression> pattern(const QString& text) {
        static const QRegularExpression marker(QStringLiteral("%L?(?:n|[0-9])"));
        QString fixed = text;
        fixed.remove(marker);
        if (fixed.trimmed().size() < 2)
            return std::nullopt;
        QString re;
        qsizetype at = 0;
        for (auto m = marker.globalMatch(text); m.hasNext();) {
            const auto found = m.next();
            re += QRegularExpression::escape(text.mid(at, found.capturedStart() - at));
            re += QStringLiteral("(?:.|\\n)*");
            at = found.capturedEnd();
        }
        re += QRegularExpression::escape(text.mid(at));
        return QRegularExpression(QStringLiteral("\\A") + re + QStringLiteral("\\z"));
    }

    void add(const QString& source, const QStringList& forms) {
        auto s = pattern(source);
        if (!s)
            return;
        Entry e{source, *s, {}, false};
        for (const QString& f : forms) {
            if (auto t = pattern(f))
                e.translations.push_back(*t);
            e.differs = e.differs || f != source;
        }
        entries_.push_back(std::move(e));
    }

    std::vector<Entry> entries_;
    bool loaded_ = false;
};

struct Language {
    const char* code; // of the translation file
    const char* lang; // LANG as a desktop sets it
    bool rightToLeft;
    const char* sample; // a personal text in the language's script
};

class LocaleWalk : public ::testing::TestWithParam<Language> {
  protected:
    LocaleWalk()
        : translations(QStringLiteral(QUILLORAS_TRANSLATIONS_DIR "/quilloras_%1.ts")
                           .arg(QLatin1String(GetParam().code))) {}

    std::unique_ptr<AppProcess> launch() {
        LaunchOptions options;
        options.environment = {{"LANG", GetParam().lang}, {"LANGUAGE", GetParam().code}};
        return world.launch(options);
    }

    /// Reads every text of the front window and fails on each one that breaks the rules above;
    /// returns the answer for the checks of a screen's own.
    QJsonObject read(AppProcess& app, const std::string& what, bool ownTexts = true) {
        SCOPED_TRACE(what);
        app.waitFor([](const Screen&) { return true; });
        // What the server sent is its own and stays as it is: the rows and the titles shown.
        const Screen s = app.state();
        for (const std::string& row : s.rowTexts())
            serverTexts.insert(QString::fromStdString(row));
        // A sheet or an alert still sliding in lies partly outside the window; read it once it
        // has come to rest, that is when its texts stop moving.
        QJsonObject answer = app.request({{"op", "texts"}});
        for (int reads = 0; reads < 200; ++reads) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const QJsonObject again = app.request({{"op", "texts"}});
            const bool still = again["texts"] == answer["texts"];
            answer = again;
            if (still)
                break;
        }
        EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
        int own = 0;
        for (const auto& value : answer["texts"].toArray()) {
            const QJsonObject t = value.toObject();
            const std::string where = t["class"].toString().toStdString() + " \"" +
                                      t["object"].toString().toStdString() + "\" (" +
                                      t["role"].toString().toStdString() + ")";
            if (t["control"].toBool() && t["name"].toString().trimmed().isEmpty())
                ADD_FAILURE() << what << ": a control without a name: " << where;
            bool ownText = false;
            for (const char* key : {"name", "text", "description", "placeholder"}) {
                const QString text = t[key].toString().trimmed();
                if (text.isEmpty() || serverTexts.count(text) || isServerText(text))
                    continue;
                if (auto source = translations.untranslated(masked(text)))
                    ADD_FAILURE() << what << ": " << where << " reads the English \""
                                  << text.toStdString() << "\" (\"" << source->toStdString()
                                  << "\")";
                if (translations.own(text)) {
                    ownText = true;
                    ++own;
                }
            }
            if (!ownText)
                continue;
            // The back button shortens the title before it by design, as handsets do; its
            // accessible name keeps the whole title.
            const bool shortens = t["object"].toString() == "navigationBackButton";
            EXPECT_TRUE(shortens || t["fits"].toBool(true))
                << what << ": " << where << " does not show \""
                << t["text"].toString().toStdString() << "\" whole";
            // A row scrolled half into view is cut by its list, not by the window.
            const bool clipped = t["role"].toString() == "list item";
            EXPECT_TRUE(clipped || t["insideWindow"].toBool())
                << what << ": " << where << " lies outside the window at "
                << QJsonDocument(t["rect"].toArray()).toJson(QJsonDocument::Compact).toStdString();
        }
        if (ownTexts) {
            EXPECT_GT(own, 0) << what << ": not one of the client's own texts is shown";
        }
        if (GetParam().rightToLeft) {
            EXPECT_EQ(answer["layoutDirection"].toString(), "rtl") << what;
        }
        return answer;
    }

    /// The text with each of the server's texts in it (a tone's name in "Play %1") replaced by
    /// a mark, so that English words of a name are not taken for an English source text.
    QString masked(QString text) const {
        for (const QString& server : serverTexts)
            if (server.size() > 2)
                text.replace(server, QStringLiteral("\u0001"));
        return text;
    }

    /// The texts made of the server's: a title or a row text inside one of ours ("Play %1").
    bool isServerText(const QString& text) const {
        return std::any_of(serverTexts.begin(), serverTexts.end(),
                           [&](const QString& s) { return s.size() > 2 && text == s; });
    }

    static QJsonArray rectOf(const QJsonObject& answer, const QString& object) {
        for (const auto& value : answer["texts"].toArray())
            if (value.toObject()["object"].toString() == object)
                return value.toObject()["rect"].toArray();
        return {};
    }
    static int middle(const QJsonArray& r) { return r.at(0).toInt() + r.at(2).toInt() / 2; }

    void shoot(AppProcess& app, const std::string& name) {
        const std::string code = GetParam().code;
        if (code == "ar" || code == "ja")
            app.screenshot(code + "-" + name);
    }

    E2eWorld world;
    Translations translations;
    std::set<QString> serverTexts;
};

const Language kLanguages[] = {
    {"de", "de_DE.UTF-8", false, "Grüße"}, {"fr", "fr_FR.UTF-8", false, "Été"},
    {"es", "es_ES.UTF-8", false, "Años"},  {"ja", "ja_JP.UTF-8", false, "こんにちは"},
    {"ar", "ar_EG.UTF-8", true, "مرحبا"},
};

} // namespace

TEST_P(LocaleWalk, EveryTextOfTheWalkIsInTheLanguageAndFits) {
    ASSERT_TRUE(translations.loaded()) << "no translation source for " << GetParam().code;
    auto app = launch();
    auto mainMenu = [&] {
        bool matched = false;
        app->waitFor(
            [](const Screen& s) {
                return s.screen == "ListViewController" && s.rowCount() >= kMainRows - 1 &&
                       !s.has("navigationBackButton");
            },
            std::chrono::seconds(20), &matched);
        EXPECT_TRUE(matched) << "the main menu did not come up\n" << app->log();
    };
    mainMenu();
    read(*app, "main menu");
    shoot(*app, "root-list");

    // A tone category, and its player once a tone plays.
    ASSERT_TRUE(app->tapRow(kRingtones));
    app->waitFor([](const Screen& s) { return s.has("navigationBackButton") && s.rowCount() > 0; });
    serverTexts.insert(QString::fromStdString(app->state().title));
    const QJsonObject category = read(*app, "tone category");
    ASSERT_TRUE(app->tapRow(0));
    app->waitFor([](const Screen& s) { return !s.text("playingTitle").empty(); });
    serverTexts.insert(QString::fromStdString(app->state().text("playingTitle")));
    const QJsonObject panel = read(*app, "tone category with the player");
    shoot(*app, "tone-category-playback");
    if (GetParam().rightToLeft) {
        const QJsonArray window = panel["window"].toArray();
        const int centre = window.at(0).toInt() + window.at(2).toInt() / 2;
        EXPECT_GT(middle(rectOf(category, "navigationBackButton")), centre)
            << "the back button is not at the right end of the bar";
        EXPECT_LT(middle(rectOf(panel, "downloadButton")), middle(rectOf(panel, "hideButton")))
            << "the player's buttons are not mirrored";
    }

    // The e-mail prompt, the alert that says the tone went, and the one that asks where to.
    ASSERT_TRUE(app->tap("downloadButton"));
    app->expectScreen("EMailPromptViewController");
    read(*app, "e-mail prompt");
    ASSERT_TRUE(app->type("EMailAddress", "me@example.org", true));
    waitForAlert(*app);
    read(*app, "alert", false); // the server's words and an "OK"
    ASSERT_TRUE(app->pressAlert(0));
    ASSERT_TRUE(app->tap("downloadButton"));
    waitForAlert(*app);
    read(*app, "\"Send tone to\" alert");
    shoot(*app, "alert");
    ASSERT_TRUE(app->pressAlert(1));
    waitForAlert(*app);
    ASSERT_TRUE(app->pressAlert(0));
    app->waitFor([](const Screen& s) { return s.alerts().isEmpty(); });
    ASSERT_TRUE(app->back());
    mainMenu();

    // A picture's sheet and the share form it opens.
    ASSERT_TRUE(app->tapRow(kWallpapers));
    app->waitFor([](const Screen& s) { return s.has("navigationBackButton") && s.rowCount() > 1; });
    serverTexts.insert(QString::fromStdString(app->state().title));
    read(*app, "picture category");
    // The personal text typed in the user's own script, and the count under it.
    ASSERT_TRUE(app->tapRow(0));
    app->expectScreen("PersonalizeViewController");
    ASSERT_TRUE(app->type("personalizeText", GetParam().sample));
    app->waitFor([](const Screen& s) { return !s.text("remainingCharacters").empty(); });
    read(*app, "personalise");
    shoot(*app, "personalize");
    ASSERT_TRUE(app->back());
    app->expectScreen("ListViewController");
    ASSERT_TRUE(app->tapRow(1));
    app->expectScreen("ZorbingPreviewController");
    read(*app, "picture preview");
    ASSERT_TRUE(app->tap("wpImage"));
    app->waitFor([](const Screen& s) { return !s.sheets().isEmpty(); });
    read(*app, "picture sheet");
    ASSERT_TRUE(app->pressSheet(0));
    app->expectScreen("ShareViewController");
    read(*app, "share form");
    shoot(*app, "share-screen");
    EXPECT_EQ(app->quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LocaleWalk, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.code);
                         });
