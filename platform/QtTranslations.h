#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialog, the text boxes' context
// menus) in the operator's language. The program's own texts are Portuguese; Qt's follow the
// system locale when Qt has a translation for it, and are Brazilian Portuguese otherwise (C, POSIX,
// English, or a locale Qt does not translate), so that a machine set up in English still asks
// "Sim"/"Não". The translations are Debian's qt6-translations-l10n, in Qt's translations folder.

#include <QLocale>
#include <QString>

namespace QtTranslations {

// Loads qtbase's translation chosen for the system locale and installs it in the running
// application, replacing one installed earlier. When it falls back to Brazilian Portuguese for a
// locale of another language, that also becomes the default locale (dates and sizes in the file
// dialog). Returns the translation's language ("pt_BR"), or empty when none could be loaded (a
// warning names the folder).
QString Install(const QLocale &system = QLocale::system());

// Where Qt's translations are looked for.
QString Folder();

} // namespace QtTranslations
