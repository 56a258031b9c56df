/*
 * Reads memory figures in two ways: through system calls on Windows, and elsewhere by parsing the
 * text files under /proc. In the second case nearly everything goes through one text parser, and
 * the process tree is rebuilt from the parent ids on each request, with no state kept between
 * calls. Failed reads become 0 rather than errors, so callers cannot tell a missing figure from a
 * real zero.
 */
#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#endif

namespace ProcessMemory {

// Despite the name no unit is converted: callers multiply by 1024 for memory and take "PPid:" as
// it is. Text that is not a number gives 0.
quint64 StatusKb(const QByteArray &PText, const QByteArray &PKey)
{
    // At the start of a line only: "Rss:" must not match inside "VmRSS:"'s neighbours.
    qsizetype at = PText.startsWith(PKey) ? 0 : -1;
    if (at < 0) {
        const qsizetype found = PText.indexOf('\n' + PKey);
        if (found < 0)
            return 0;
        at = found + 1;
    }
    const qsizetype end = PText.indexOf('\n', at);
    // Without a final newline the rest of the text is taken. Trimming first matters, since the
    // padding before the number would otherwise make the first piece empty.
    return PText.mid(at + PKey.size(), end < 0 ? -1 : end - at - PKey.size())
        .trimmed()
        .split(' ')
        .value(0)
        .toULongLong();
}

#ifdef Q_OS_WIN

TFigures Read()
{
    TFigures m;
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status)) {
        m.Total = status.ullTotalPhys;
        m.Available = status.ullAvailPhys;
        m.Load = status.dwMemoryLoad;
    }
    m.Used = ResidentBytes();
    return m;
}

quint64 ResidentBytes(qint64 PPid)
{
    // Both 0 and this process's own id mean the caller; other ids are not looked up.
    if (PPid != 0 && PPid != qint64(GetCurrentProcessId()))
        return 0;
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return counters.WorkingSetSize;
    return 0;
}

quint64 PeakResidentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return counters.PeakWorkingSetSize;
    return 0;
}

quint64 TreeResidentBytes(qint64 PRoot)
{
    // Descendants are not looked up here, so the total is that of the root alone.
    return ResidentBytes(PRoot);
}

QList<qint64> Descendants(qint64)
{
    return {};
}

qint64 ParentPid(qint64)
{
    return 0;
}

#else

namespace {

QByteArray Status(qint64 PPid)
{
    QFile file(PPid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(PPid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Children of every running process, by parent.
QHash<qint64, QList<qint64>> ChildrenByParent()
{
    QHash<qint64, QList<qint64>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Skips entries of /proc that are not processes, such as "self".
        if (!ok)
            continue;
        const QByteArray text = Status(pid);
        // A process may end between the listing and this read; its empty text would otherwise file
        // it under parent 0.
        if (!text.isEmpty())
            children[qint64(StatusKb(text, "PPid:"))] << pid;
    }
    return children;
}

} // namespace

TFigures Read()
{
    TFigures m;
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly)) {
        const QByteArray text = info.readAll();
        m.Total = StatusKb(text, "MemTotal:") * 1024;
        m.Available = StatusKb(text, "MemAvailable:") * 1024;
        // Multiplied before dividing, as whole numbers would otherwise give 0: a total of 16 with
        // 4 available gives 12 * 100 / 16 = 75.
        if (m.Total > 0)
            m.Load = (m.Total - m.Available) * 100 / m.Total;
    }
    m.Used = TreeResidentBytes(QCoreApplication::applicationPid());
    return m;
}

quint64 ResidentBytes(qint64 PPid)
{
    return StatusKb(Status(PPid), "VmRSS:") * 1024;
}

quint64 PeakResidentBytes()
{
    // VmHWM is the kernel's high-water mark of VmRSS.
    return StatusKb(Status(0), "VmHWM:") * 1024;
}

QList<qint64> Descendants(qint64 PRoot)
{
    const QHash<qint64, QList<qint64>> children = ChildrenByParent();
    QList<qint64> found;
    QList<qint64> todo{PRoot};
    // The processes are not read at one instant, so a reused id could close a loop; this set ends
    // it and keeps the root out of the result.
    QSet<qint64> seen{PRoot};
    while (!todo.isEmpty()) {
        // Taking from the front while children join at the back is what puts parents before their
        // children.
        const qint64 pid = todo.takeFirst();
        for (qint64 child : children.value(pid)) {
            if (seen.contains(child))
                continue;
            seen.insert(child);
            found << child;
            todo << child;
        }
    }
    return found;
}

quint64 TreeResidentBytes(qint64 PRoot)
{
    quint64 total = ResidentBytes(PRoot);
    // Pages shared between processes count once for each of them, so the sum can exceed the memory
    // really taken.
    for (qint64 pid : Descendants(PRoot))
        total += ResidentBytes(pid);
    return total;
}

qint64 ParentPid(qint64 PPid)
{
    // An id of 0 gives this process's own parent, because Status reads "self" for it.
    return qint64(StatusKb(Status(PPid), "PPid:"));
}

#endif

} // namespace ProcessMemory
