#pragma once
// "Another running instance of the program", found without window titles: each instance writes a
// per-user record (process id, executable path, process start time) into the user's runtime
// folder. Ending the recorded instance first checks that the process behind the id still is that
// same program started at that same time, owned by this user, and not the caller; a stale record
// whose id now belongs to something else never ends anything.

#include <QString>

namespace InstanceRecord {

struct TInstance
{
    qint64 Pid = 0;
    QString Executable;
    QString StartTime; // the process start time as the OS reports it, compared as text
};

QString RecordFile(); // <runtime folder>/talvecast.instance
TInstance Current();  // this process
bool Read(TInstance *out);
void Register();   // records this process (replacing any record)
void Unregister(); // removes the record when it names this process
// Whether the instance is a running copy of this program other than the caller.
bool IsRunningOtherInstance(const TInstance &instance);
// Ends the recorded instance when it passes IsRunningOtherInstance; true when one was ended.
// The instance gets SIGTERM and waitMs to close in order (its close waits for sends in flight and
// for the browser, at most about 42 s) before it is killed.
bool EndRecordedInstance(int waitMs = 45000);
// True once Register() recorded this process.
bool IsRegistered();

} // namespace InstanceRecord
