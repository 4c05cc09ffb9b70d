#pragma once

#include <QString>

// Takes the per-user lock "Vellumsky" for the life of the process; the kernel drops it when the
// process ends, however it ends. False when another instance of this user holds it. A lock that
// cannot be made at all does not stop the program (true).
bool AcquireSingleInstanceLock();

// The lock file in the user's private runtime folder; empty when there is none.
QString SingleInstanceLockPath();
