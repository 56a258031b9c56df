/*
 * Joins the engine to its desktop side: it installs the factories that create the console window
 * and the shut-down wait window, records the browser runtime's versions, and applies configured
 * folders to a web profile.
 */
#include "host/uZUduvuz.Desktop.h"

#include "engine/uZUduvuz.ConfigCEF.h"
#include "engine/uZUduvuz.h"
#include "host/uZUduvuz.Console.h"
#include "host/uZUduvuz.FrmShutDownWait.h"
#include "platform/TCEFSentinel.h"
#include "platform/TChromium.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace {

TZUduvuzConsole *CreateFrmConsole()
{
    return new TFrmConsole(nullptr);
}

} // namespace

void InstallZUduvuzDesktop()
{
    SetZUduvuzConsoleFactory(&CreateFrmConsole);
    SetZUduvuzShutDownWaitFactory([] { return std::make_unique<TShutDownWaitForm>(); });
    // Both version functions return plain C strings, so they are widened to QString here.
    TCEFConfig::SetRuntimeVersions(QString::fromLatin1(qWebEngineVersion()),
                                   QString::fromLatin1(qWebEngineChromiumVersion()));
}

void ConfigureProfile(const TCEFConfig &PConfig, QWebEngineProfile *PProfile)
{
    // A null profile is ignored before any folder is created.
    if (!PProfile)
        return;
    // mkpath creates missing parent folders and accepts existing ones, so both paths are prepared
    // before the profile is pointed at them.
    QDir().mkpath(PConfig.EffectiveCachePath());
    QDir().mkpath(PConfig.EffectiveUserDataPath());
    PProfile->setCachePath(PConfig.EffectiveCachePath());
    PProfile->setPersistentStoragePath(PConfig.EffectiveUserDataPath());
    // The web login lives in cookies and page storage; keep both across restarts.
    PProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
}
