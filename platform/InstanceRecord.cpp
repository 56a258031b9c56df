#include "platform/InstanceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <vector>

#if defined(Q_OS_LINUX)
#include <signal.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace InstanceRecord {

namespace {

bool Registered = false;

#ifdef Q_OS_LINUX
// Field 22 of /proc/<pid>/stat: start time in clock ticks since boot. The command name (field 2)
// may hold spaces and brackets, so the fields are counted from the last ')'.
QString StartTimeOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19]. A zombie has ended already.
    if (!fields.isEmpty() && fields.at(0) == "Z")
        return QString();
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

QString ExecutableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

bool OwnedByUs(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1").arg(pid)).ownerId() == uint(geteuid());
}

bool SamePath(const QString &a, const QString &b)
{
    return a == b;
}
#elif defined(Q_OS_WIN)
// The creation time of a process that is still running, as one 64-bit number.
QString StartTimeOf(qint64 pid)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return QString();
    QString out;
    FILETIME created, exited, kernel, user;
    DWORD code = 0;
    if (GetProcessTimes(h, &created, &exited, &kernel, &user) && GetExitCodeProcess(h, &code) &&
        code == STILL_ACTIVE)
        out = QString::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    CloseHandle(h);
    return out;
}

QString ExecutableOf(qint64 pid)
{
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return QString();
    QString out;
    std::vector<wchar_t> buffer(32768);
    DWORD size = DWORD(buffer.size());
    if (QueryFullProcessImageNameW(h, 0, buffer.data(), &size))
        out = QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(size)));
    CloseHandle(h);
    return out;
}

// Another user's process cannot be opened for termination without administrator rights; the
// terminate call below fails for it, so no separate owner check is made here.
bool OwnedByUs(qint64)
{
    return true;
}

bool SamePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
#endif

} // namespace

QString RecordFile()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/talvecast.instance");
}

TInstance Current()
{
    TInstance self;
    self.Pid = QCoreApplication::applicationPid();
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    self.Executable = ExecutableOf(self.Pid);
    self.StartTime = StartTimeOf(self.Pid);
#else
    self.Executable = QCoreApplication::applicationFilePath();
#endif
    return self;
}

bool Read(TInstance *out)
{
    QFile f(RecordFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    TInstance r;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("pid"))
            r.Pid = value.toLongLong();
        else if (key == QLatin1String("exe"))
            r.Executable = value;
        else if (key == QLatin1String("start"))
            r.StartTime = value;
    }
    if (r.Pid <= 0)
        return false;
    *out = r;
    return true;
}

void Register()
{
    const TInstance self = Current();
    QSaveFile f(RecordFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QStringLiteral("pid=%1\nexe=%2\nstart=%3\n")
                .arg(self.Pid)
                .arg(self.Executable, self.StartTime)
                .toUtf8());
    Registered = f.commit();
}

bool IsRegistered()
{
    return Registered;
}

void Unregister()
{
    if (!Registered)
        return;
    TInstance r;
    if (Read(&r) && r.Pid == QCoreApplication::applicationPid())
        QFile::remove(RecordFile());
}

bool IsRunningOtherInstance(const TInstance &instance)
{
#if defined(Q_OS_LINUX) || defined(Q_OS_WIN)
    const TInstance self = Current();
    if (instance.Pid <= 0 || instance.Pid == self.Pid || instance.Executable.isEmpty() ||
        instance.StartTime.isEmpty())
        return false;
    // The same program file as ours, the process that was recorded (not a later one that reuses
    // the id), and one of this user's processes.
    if (!SamePath(instance.Executable, self.Executable) ||
        !SamePath(ExecutableOf(instance.Pid), instance.Executable))
        return false;
    if (StartTimeOf(instance.Pid) != instance.StartTime)
        return false;
    return OwnedByUs(instance.Pid);
#else
    // No verified way to recognise the other process here: end nothing.
    Q_UNUSED(instance);
    return false;
#endif
}

bool EndRecordedInstance(int waitMs)
{
    TInstance r;
    if (!Read(&r) || !IsRunningOtherInstance(r))
        return false;
#if defined(Q_OS_LINUX)
    if (::kill(pid_t(r.Pid), SIGTERM) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (StartTimeOf(r.Pid) == r.StartTime && timer.elapsed() < waitMs)
        QThread::msleep(20);
    // Still the same process: it ignored the request, so it is ended for good.
    if (StartTimeOf(r.Pid) == r.StartTime)
        ::kill(pid_t(r.Pid), SIGKILL);
    return true;
#elif defined(Q_OS_WIN)
    HANDLE h =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(r.Pid));
    if (!h)
        return false;
    bool ended = false;
    DWORD code = 0;
    if (GetExitCodeProcess(h, &code) && code == STILL_ACTIVE && TerminateProcess(h, code)) {
        WaitForSingleObject(h, DWORD(waitMs));
        ended = true;
    }
    CloseHandle(h);
    return ended;
#else
    Q_UNUSED(waitMs);
    return false;
#endif
}

} // namespace InstanceRecord
