#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

/// The client's own texts in the user's language. The locale is the desktop's: Qt reads it from
/// LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order. The app's translations are built into
/// the program; Qt's own (qtbase_<lang>.qm, for its standard dialogs and buttons) come from Qt's
/// translations directory.
namespace Translations {

/// The languages the program carries a translation of, as in its file names ("de", "ja").
QStringList shippedLanguages();

/// Installs, in the application, the program's translation and Qt's for the first of the
/// locale's languages (most specific name first: de_AT, then de) that has one. English, the
/// source language, ends the search where it comes: "en_GB:de" stays English. Returns the
/// language installed ("de"), or an empty text when the texts stay English. Call before any
/// widget is made.
QString install(QCoreApplication& app, const QLocale& locale = QLocale::system());

} // namespace Translations
