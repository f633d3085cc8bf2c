#include "ScreensTest.h"

#include "Translations.h"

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
