#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

#include <memory>

namespace QtTranslations {

namespace {

const QString Catalogue = QStringLiteral("qtbase");

// The program is made for Brazilian operators.
QLocale Fallback()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

// English is Qt's untranslated language: an English or C system gets Portuguese instead.
bool WantsFallback(const QLocale &locale)
{
    return locale.language() == QLocale::C || locale.language() == QLocale::English;
}

std::unique_ptr<QTranslator> &Installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

} // namespace

QString Folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString Install(const QLocale &system)
{
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    // The locale's own name only: a LANGUAGE list naming English first must not bring qtbase_en.
    const QLocale own(system.name());
    auto translator = std::make_unique<QTranslator>();
    bool fellBack = false;
    if (WantsFallback(own) || !translator->load(own, Catalogue, QStringLiteral("_"), Folder())) {
        fellBack = true;
        if (!translator->load(Fallback(), Catalogue, QStringLiteral("_"), Folder())) {
            qWarning().noquote() << QStringLiteral("Traduções do Qt não encontradas em %1 (pacote "
                                                   "qt6-translations-l10n); os botões padrão ficam em inglês")
                                        .arg(Folder());
            return QString();
        }
    }
    if (fellBack && own.language() != QLocale::Portuguese)
        QLocale::setDefault(Fallback());
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return Installed()->language();
}

} // namespace QtTranslations
