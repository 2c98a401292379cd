// The single-instance guard: an exclusive lock on a per-user file named
// after the program's title. The lock goes with the process, however it
// ends, so a crashed copy never blocks the next one.
#pragma once

namespace plat {

struct InstanceLock;

// Opens (creating when needed) the lock file of the Shift-JIS name; null,
// with the reason on standard error, when no file can be had. The file
// lives in $XDG_RUNTIME_DIR when that is a private folder of this user's,
// or else in <home>/.cache/kest, made private and refused when it is a
// link or not this user's.
InstanceLock* CreateInstanceLock(const char* sjisName);
// Takes the lock without waiting; false when another holder has it.
bool TryInstanceLock(InstanceLock* lock);
// Gives the lock up (when held) and closes the file.
void CloseInstanceLock(InstanceLock* lock);

}  // namespace plat
