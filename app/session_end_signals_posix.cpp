/*
 * Brings SIGTERM, SIGINT and SIGHUP to the window's thread through a self-pipe: the handler writes
 * one byte to the write end, and a QSocketNotifier on the read end calls OnReadable, which drains
 * the pipe and emits Received. The pipe ends, the received flag and the saved actions are globals
 * shared by the constructor, the handler and the destructor. g_readEnd at zero or above means an
 * object already holds them. The destructor restores the saved actions before it closes the pipe.
 */
#include "app/session_end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
// Sizes g_saved: 3 + 2 = 5 slots, enough when every signal is taken.
constexpr int kSignalCount =
    sizeof kEndSignals / sizeof kEndSignals[0] + sizeof kIgnoredSignals / sizeof kIgnoredSignals[0];

// A signal handler may only touch lock-free atomics and call async-signal-safe functions: it sets
// the flag and writes one byte into the pipe the window's thread watches.
std::atomic<int> g_writeEnd{-1};
std::atomic<bool> g_received{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct SavedAction {
    int signal = 0;
    struct sigaction action {};
};
// A slot whose signal is 0 is unused, as when an ignored SIGHUP is skipped.
SavedAction g_saved[kSignalCount];
int g_readEnd = -1;

void OnEndSignal(int signal)
{
    const int savedErrno = errno;
    // exchange returns the old flag. The first signal sets it and writes the byte. A later SIGTERM
    // or SIGINT restores the default action and raises itself; a later SIGHUP is dropped.
    if (g_received.exchange(true)) {
        if (signal != SIGHUP) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
        errno = savedErrno;
        return;
    }
    const int writeEnd = g_writeEnd.load();
    if (writeEnd >= 0) {
        const char byte = 1;
        // On a full pipe the write fails without blocking; a byte already waiting still wakes the
        // reader.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

bool MakePipe(int ends[2])
{
    if (::pipe(ends) != 0) {
        return false;
    }
    // Non-blocking ends keep the handler from stalling and let OnReadable's loop stop on an empty
    // pipe.
    for (int i = 0; i < 2; ++i) {
        ::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends[i], F_SETFL, ::fcntl(ends[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

}  // namespace

SessionEndSignals::SessionEndSignals(QObject* parent) : QObject(parent)
{
    int ends[2] = {-1, -1};
    // While another object holds the globals, this one takes nothing and Watching returns false.
    if (g_readEnd >= 0 || !MakePipe(ends)) {
        return;
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    g_received = false;
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndSignals::OnReadable);

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    int saved = 0;
    for (int signal : kEndSignals) {
        struct sigaction current {};
        // A hang-up ignored by whoever started the program stays ignored: `nohup VekUtility` is
        // meant to outlive its terminal.
        if (signal == SIGHUP && ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        g_saved[saved].signal = signal;
        ::sigaction(signal, &action, &g_saved[saved].action);
        ++saved;
    }
    for (int signal : kIgnoredSignals) {
        g_saved[saved].signal = signal;
        ::sigaction(signal, &ignore, &g_saved[saved].action);
        ++saved;
    }
}

SessionEndSignals::~SessionEndSignals()
{
    // An object that took nothing must not restore or close what another one holds.
    if (m_notifier == nullptr) {
        return;
    }
    for (SavedAction& saved : g_saved) {
        if (saved.signal != 0) {
            ::sigaction(saved.signal, &saved.action, nullptr);
            saved.signal = 0;
        }
    }
    // The write end is cleared before it is closed, so a handler that still runs sees -1 and skips
    // the write.
    const int writeEnd = g_writeEnd.exchange(-1);
    ::close(writeEnd);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_readEnd);
    g_readEnd = -1;
}

void SessionEndSignals::OnReadable()
{
    char bytes[16];
    // Reads until read fails on the empty pipe, so all waiting bytes give one Received.
    while (::read(g_readEnd, bytes, sizeof bytes) > 0) {
    }
    emit Received();
}
