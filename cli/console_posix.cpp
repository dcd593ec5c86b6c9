#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace {

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

// The signals that end a terminal session; each asks the run to end cleanly.
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that would end the program in the middle of a transfer for a failed write; ignored,
// the write then fails with EPIPE or EFBIG and is handled as the error it is.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

void OnCancelSignal(int signal)
{
    const bool repeated = g_cancel.exchange(true);
    // Asked twice: the user does not want to wait for the run to end cleanly. A hang-up is not
    // asked twice: the shell passes it on to its jobs and the kernel sends its own as the session
    // ends, so one closed terminal brings two.
    if (repeated && signal != SIGHUP) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

bool IsIgnored(int signal)
{
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallCancelHandler()
{
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read that waits for an answer on the terminal ends with EINTR, and the
    // question counts as answered with no.
    action.sa_flags = 0;
    for (int signal : kCancelSignals) {
        // A hang-up ignored by whoever started us stays ignored: `nohup vekutil update` is meant
        // to go on when the terminal closes. (SIGINT is taken even when ignored: a shell starts
        // background jobs of a script with it ignored, and `kill -INT` is then how to cancel.)
        if (signal != SIGHUP || !IsIgnored(signal)) {
            sigaction(signal, &action, nullptr);
        }
    }
    for (int signal : kIgnoredSignals) {
        std::signal(signal, SIG_IGN);
    }
}

const std::atomic<bool>& CancelFlag()
{
    return g_cancel;
}

void ReportCleanedUp()
{
    // Nothing waits for it here: a POSIX signal handler does not hold the program up.
}

bool UserEndedWait()
{
    if (g_cancel) {
        return true;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) <= 0) {
            return true;  // end of input
        }
        return c == 0x1B;  // Esc
    }
    return false;
}

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}
