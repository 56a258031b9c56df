#pragma once
// Sets up a program that runs the engine against the simulated web client: a scratch program
// folder with the page script next to it (the browser profile lives there too), the browser
// runtime started before the application object, and the simulated client as the web client
// address with no script download. Call before creating the application object.

#include "engine/uZUduvuz.ConfigCEF.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

inline const QString SimDir = QStringLiteral(TALVECAST_SOURCE_DIR "/webclient-sim");

// PQrIntervalMs: how often the simulated client shows a new QR code. With PConsoleLog the console
// log is written too, into TALVECAST_E2E_LOG when set (kept for reading after a failure), else into
// the scratch folder.
inline bool StartSimulatedClientRun(const QTemporaryDir &PAppDir, int PQrIntervalMs, bool PConsoleLog = false)
{
    GlobalCEFApp->SetAppFolder(PAppDir.path());
    QFile::copy(SimDir + QStringLiteral("/js.abr"), GlobalCEFApp->PathJs);
    QUrl url = QUrl::fromLocalFile(SimDir + QStringLiteral("/index.html"));
    url.setQuery(QStringLiteral("qrInterval=%1").arg(PQrIntervalMs));
    if (!GlobalCEFApp->StartMainProcess())
        return false;
    GlobalCEFApp->WebClientUrl = url.toString();
    GlobalCEFApp->JSURL.clear();
    GlobalCEFApp->PathJsUpdate = QDateTime::currentDateTime();
    if (PConsoleLog) {
        const QString logDir =
            qEnvironmentVariable("TALVECAST_E2E_LOG", PAppDir.filePath(QStringLiteral("log")));
        QDir().mkpath(logDir);
        GlobalCEFApp->SetLogConsole(logDir + QLatin1Char('/'));
        GlobalCEFApp->SetLogConsoleActive(true);
    }
    return true;
}
