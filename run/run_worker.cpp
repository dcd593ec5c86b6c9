#include "run/run_worker.h"

#include "device/thread_priority.h"

RunWorker::~RunWorker()
{
    WaitUntilIdle();
}

bool RunWorker::Start(std::function<void()> run)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_active) {
        return false;
    }
    if (m_thread.joinable()) {
        // Finished: the thread cleared the flag as its last act and only returns now.
        m_thread.join();
    }
    m_active = true;
    m_cancel = false;
    m_thread = std::thread([this, run = std::move(run)] {
        // The thread lives for this one run, so the raised priority ends with it.
        RaiseCurrentThreadPriority();
        run();
        m_active = false;
    });
    return true;
}

void RunWorker::WaitUntilIdle()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        finished = std::move(m_thread);
    }
    if (!finished.joinable()) {
        return;
    }
    if (finished.get_id() == std::this_thread::get_id()) {
        finished.detach();  // a run that waits for itself, e.g. its own window shutting down
        return;
    }
    finished.join();
}
