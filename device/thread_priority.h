#pragma once

// Raises the calling thread's scheduling priority for the time it talks to the unit: the run's
// worker and the link's reader. Their pauses of 10 and 20 ms and the reader's look at the input
// every millisecond set the pace of a transfer, which a busy PC (a browser, a virus scan) would
// otherwise stretch. On Windows the highest priority of a normal process; on POSIX nothing, since
// raising a thread there needs privileges the program does not have.
void RaiseCurrentThreadPriority();
