#include "Translations.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

constexpr const char* kResourceDirectory = ":/translations";

} // namespace

namespace Translations {

QStringList shippedLanguages() {
    QStringList languages;
    const QStringList files =
        QDir(kResourceDirectory).entryList({QStringLiteral("quilloras_*.qm")}, QDir::Files);
    for (const QString& file : files)
        languages << file.mid(10, file.size() - 13); // quilloras_<lang>.qm
    return languages;
}

QString install(QCoreApplication& app, const QLocale& locale) {
    // The locale's UI languages in order (LANGUAGE may name several, "fr:de"); QTranslator
    // tries each from the most to the least specific name (de_Latn_AT, de_Latn, de), so an
    // Austrian desktop gets the German texts.
    auto own = new QTranslator(&app);
    bool loaded = false;
    for (QString name : locale.uiLanguages()) {
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (QLocale(name).language() == QLocale::English)
            break;
        if ((loaded = own->load(QStringLiteral("quilloras_") + name, kResourceDirectory)))
            break;
    }
    if (!loaded) {
        delete own;
        return {};
    }
    QCoreApplication::installTranslator(own);
    // quilloras_<lang>.qm
    const QString language = QFileInfo(own->filePath()).completeBaseName().mid(10);

    // Qt's words in its own dialogs, for the same language; a missing file leaves them English.
    auto qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_") + language,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;

    QLOG("texts in %s", language.toUtf8().constData());
    return language;
}

} // namespace Translations
