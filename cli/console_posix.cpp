#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace {

std::atomic<bool> g_cancel{false};

void OnInterrupt(int signal)
{
    if (g_cancel.exchange(true)) {
        // Asked twice: the user does not want to wait for the run to end cleanly.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace

void InstallCancelHandler()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& CancelFlag()
{
    return g_cancel;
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
