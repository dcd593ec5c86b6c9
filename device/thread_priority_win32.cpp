#include "device/thread_priority.h"

#include <windows.h>

void RaiseCurrentThreadPriority()
{
    // A failure leaves the thread at normal priority, which only costs speed.
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}
