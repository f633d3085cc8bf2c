#include "ScreensTest.h"

#include "ClientTexts.h"
#include "Translations.h"
#include "Utilities.h"

#include <QTranslator>

namespace {

/// Takes out every translator Translations::install put into the application, so that the
/// next test sees the English texts again.
void removeTranslators(QCoreApplication& app) {
    for (QTranslator* t : app.findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

} // namespace

TEST(TranslationsTest, TheProgramCarriesTheFiveLanguages) {
    screensApplication();
    QStringList languages = Translations::shippedLanguages();
    languages.sort();
    EXPECT_EQ(languages, QStringList({"ar", "de", "es", "fr", "ja"}));
}

// The locale's language picks the translation, from its most specific name down; English and
// the languages without one keep the source texts, and Qt's own words follow the same choice.
TEST(TranslationsTest, TheLocalesLanguageChoosesTheTranslationAndQtsOwn) {
    QApplication& app = screensApplication();
    struct Case {
        const char* locale;
        const char* installed;
    };
    const Case cases[] = {
        {"de_DE", "de"}, {"de_AT", "de"}, {"fr_CA", "fr"}, {"es_MX", "es"}, {"ja_JP", "ja"},
        {"ar_EG", "ar"}, {"en_GB", ""},   {"en_US", ""},   {"pt_BR", ""},   {"C", ""},
    };
    const QString englishCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(Translations::install(app, QLocale(c.locale)), QString(c.installed));
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        if (*c.installed)
            EXPECT_NE(cancel, englishCancel) << "Qt's own translation is loaded too";
        else
            EXPECT_EQ(cancel, englishCancel);
        removeTranslators(app);
    }
}

// The failure texts the model writes in English, as it writes them, and the parts each must keep.
TEST(TranslationsTest, TheModelsFailureTextsAreShownInTheUsersLanguage) {
    QApplication& app = screensApplication();
    struct Case {
        std::string english;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"Stopped waiting for the server.", {}},
        {"No server answers at 127.0.0.1:9.", {"127.0.0.1:9"}},
        {"The server's certificate could not be verified, so nothing was sent to "
         "example.org:443 (unknown issuer).",
         {"example.org:443", "unknown issuer"}},
        {"The connection to [::1]:8642 ended before the server's reply was complete.",
         {"[::1]:8642"}},
        {"The server did not answer for 10 seconds.", {"10"}},
        {"The server did not answer for 1 second.", {"1"}},
        {"The server did not send its whole reply within 2.5 seconds.", {"2.5"}},
        {"The server's reply was larger than 64 MiB.", {"64"}},
        {"The transfer failed.", {}},
        {"The server failed on the request (HTTP 503).", {"503"}},
        {"The server refused the request (HTTP 404).", {"404"}},
        {"The server sent the request elsewhere (HTTP 302).", {"302"}},
        {"The server's answer was not a reply (HTTP 204).", {"204"}},
        {"Couldn't connect to server, status 0", {"0"}},
        {*Utilities::recipientAddressProblem("a|b@example.org"), {}},
        {*Utilities::recipientAddressProblem("a\nb@example.org"), {}},
        {*Utilities::recipientAddressProblem(std::string(400, 'a')), {"320"}},
        {"The server keeps no pictures among favourites.", {}},
        {"The server does not search its catalogue.", {}},
        {"The server does not keep favourites.", {}},
        {"The server does not take tones made from your files.", {}},
        {"The server sent an unusable subscriber id", {}},
        {"The selection lies outside the sound.", {}},
        {"The selection is empty: its end must come after its start.", {}},
        {"A tone is at most 30.0 seconds long; this selection is 31.5 seconds.", {"30.0", "31.5"}},
        {"The selection holds no sound.", {}},
        {"The selection could not be brought to the tone's sample rate.", {}},
    };
    // In English every text comes back byte for byte, its parts where they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(ClientTexts::translated(c.english), c.english);
    }
    ASSERT_EQ(Translations::install(app, QLocale("de_DE")), QString("de"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const std::string german = ClientTexts::translated(c.english);
        EXPECT_NE(german, c.english);
        EXPECT_FALSE(german.empty());
        EXPECT_EQ(german.find("%1"), std::string::npos);
        EXPECT_EQ(german.find("%2"), std::string::npos);
        for (const std::string& part : c.parts)
            EXPECT_NE(german.find(part), std::string::npos) << part;
    }
    // The time inside a message is the language's too.
    EXPECT_EQ(ClientTexts::translated("The server did not answer for 10 seconds.").find("seconds"),
              std::string::npos);
    // The server's own words, and a part that looks like a placeholder, stay as they are.
    for (const std::string server :
         {"Your credit is used up.", "No server answers", "The server refused the request.", ""})
        EXPECT_EQ(ClientTexts::translated(server), server);
    EXPECT_NE(ClientTexts::translated("No server answers at %2%1.").find("%2%1"),
              std::string::npos);
    removeTranslators(app);
}
