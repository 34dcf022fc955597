#pragma once
// A named lock that at most one process holds at a time.
#include <string>

namespace platform {

enum class InstanceLock {
  Taken,          // this process holds it now
  HeldByAnother,  // another process holds it (or this one took it before)
  Unavailable     // the system refused for another reason; no lock is held
};

// Takes the lock `name` for the rest of this process's life. Nothing releases
// it but the end of the process, which frees it however the process ends
// (also on SIGKILL), so a crashed run never blocks a later one.
// POSIX: a Linux abstract socket address named after `name` and the
// effective user id, so it is seen by the processes of the same user in the
// same network namespace; other users have locks of their own.
InstanceLock TakeInstanceLock(const std::wstring& name);

}  // namespace platform
