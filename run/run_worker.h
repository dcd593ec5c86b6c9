#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// The one thread on which a window's runs go, one run at a time, whichever page starts them: the
// pages that share the one link share one worker. Starting is refused while a run is alive, so two
// runs never drive the unit at once. The caller's thread (the window's) never waits for a run: the
// thread of a finished run is joined only when the next one starts, and by then it has made its
// last call into the window.
class RunWorker {
public:
    RunWorker() = default;
    ~RunWorker();
    RunWorker(const RunWorker&) = delete;
    RunWorker& operator=(const RunWorker&) = delete;

    // Starts `run` unless a run is alive; false when refused.
    bool Start(std::function<void()> run);
    // A run is alive: started and not yet returned.
    bool Active() const { return m_active; }
    // Ends the alive run's waits early: the link and the runs' pauses look at this flag, which each
    // Start clears again.
    void Cancel() { m_cancel = true; }
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }
    // Blocks until no run is alive (the command line, tests, shutdown). From the window's thread
    // only once the window no longer serves the run's calls.
    void WaitUntilIdle();

private:
    std::mutex m_mutex;  // guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_cancel{false};
};
