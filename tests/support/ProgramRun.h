#pragma once
// Runs a program to its end and keeps what it wrote: its exit status (-1 when it did not end in
// time or crashed), its output and its error output.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TProgramRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// PEnv replaces the environment when not empty; PInput is written to the program's input, which
// is then closed.
inline TProgramRun RunProgram(const QString &PProgram, const QStringList &PArgs,
                              const QProcessEnvironment &PEnv = {}, const QByteArray &PInput = {},
                              int PTimeoutMs = 30000)
{
    QProcess p;
    if (!PEnv.isEmpty())
        p.setProcessEnvironment(PEnv);
    p.start(PProgram, PArgs);
    p.write(PInput);
    p.closeWriteChannel();
    TProgramRun r;
    const bool ended = p.waitForFinished(PTimeoutMs) && p.exitStatus() == QProcess::NormalExit;
    if (ended) {
        r.ExitCode = p.exitCode();
        r.Out = p.readAllStandardOutput();
    }
    r.Err = p.readAllStandardError();
    return r;
}
