#pragma once
// Runs a script in the page of the process-wide page host and waits for its value, keeping the
// event loop running meanwhile. An empty QVariant when there is no page or no answer in time.

#include "host/uZUduvuz.Console.h"
#include "platform/TChromium.h"
#include "platform/Waits.h"

#include <QElapsedTimer>
#include <QVariant>
#include <memory>

inline QVariant EvalInConsolePage(const QString &PCode, int PTimeoutMs = 10000)
{
    if (!FrmConsole || !FrmConsole->Chromium1)
        return QVariant();
    // Shared with the callback, which may still arrive after a time-out.
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    FrmConsole->Chromium1->EvaluateJavaScript(PCode, [done, value](const QVariant &v) {
        *value = v;
        *done = true;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    while (!*done && elapsed.elapsed() < PTimeoutMs)
        SleepNoFreeze(5);
    return *value;
}
