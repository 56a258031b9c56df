#pragma once
// Memory figures from the operating system: this process, the processes it started (the browser's
// helpers) and the machine's physical memory. Needs no window.
//
// Figures the system does not give (another process on Windows, a process that is gone) are 0.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace ProcessMemory {

struct TFigures
{
    quint64 Used = 0;  // this process and every process below it, resident
    quint64 Total = 0; // physical memory
    quint64 Available = 0;
    quint64 Load = 0; // percent in use
};

// The figures the status strip shows.
TFigures Read();

// Resident memory of one process (this one when PPid is 0), in bytes.
quint64 ResidentBytes(qint64 PPid = 0);
// The highest resident memory this process has had, in bytes.
quint64 PeakResidentBytes();
// Resident memory of a process and of every process below it, in bytes.
quint64 TreeResidentBytes(qint64 PRoot);
// Every process below a process, parents before their children.
QList<qint64> Descendants(qint64 PRoot);
// The parent of a process; 0 when unknown.
qint64 ParentPid(qint64 PPid);

// The number after "Key:" in a /proc status-like text ("VmRSS:  1234 kB" gives 1234); 0 when the
// key is missing. The key is given with its colon.
quint64 StatusKb(const QByteArray &PText, const QByteArray &PKey);

} // namespace ProcessMemory
