#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// An auto-reset event: Set() wakes one waiter, or the next one to wait if nobody is waiting yet; a
// successful Wait() consumes the signal. It is the only hand-over between the reader thread, which
// stores a decoded reply and then signals, and the worker that waits for that reply: the mutex
// makes everything stored before Set() visible to the thread whose Wait() returns true.
class ReplyEvent {
public:
    ReplyEvent() = default;
    ReplyEvent(const ReplyEvent&) = delete;
    ReplyEvent& operator=(const ReplyEvent&) = delete;

    void Set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bSignalled = true;
        }
        m_cond.notify_one();
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSignalled = false;
    }

    // True when the event was (or became) signalled within the time-out; the signal is consumed.
    bool Wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cond.wait_for(lock, timeout, [this] { return m_bSignalled; })) {
            return false;
        }
        m_bSignalled = false;
        return true;
    }

    bool IsSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bSignalled;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bSignalled = false;
};
