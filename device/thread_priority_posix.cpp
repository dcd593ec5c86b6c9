/*
 * Leaves the calling thread's priority as it is on POSIX systems.
 */
#include "device/thread_priority.h"

void RaiseCurrentThreadPriority() {}
