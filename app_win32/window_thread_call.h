#pragma once
#include <windows.h>

#include <atomic>
#include <cassert>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

// The window's private messages. Any program on the desktop can send a window any message, so
// neither carries a pointer: WM_TRANSFER_PROGRESS is the file transfer's, wParam the bytes the unit
// has taken, lParam the file's size (numbers the page clamps and shows only during an upload).
constexpr UINT WM_TRANSFER_PROGRESS = WM_APP + 1100;
// wParam: the sequence number under which a worker registered a call with WindowThreadCalls; the
// lParam is not read. A number that names no call waiting to be served is ignored.
constexpr UINT WM_RUN_ON_WINDOW_THREAD = WM_APP + 1101;

// Carries a worker's view calls to the window's thread: each is sent to the window and has run when
// the call returns, so a worker changes controls and shows boxes exactly as if it were the window.
// On the window's thread the call is made directly. The window's thread never waits for a worker;
// once the window is closing the calls are no longer served and return their fallback at once, so a
// worker never waits for a window that is going away.
//
// A worker registers its call under a fresh sequence number before it sends the message and takes
// it back once SendMessage has returned; the window runs only a call found registered under the
// message's number, and takes it out as it runs it, so each call runs at most once, on the window's
// thread, while its worker waits. A message from elsewhere can at most run a registered call before
// its own message arrives (which then finds nothing); it never makes the window jump to an address.
class WindowThreadCalls {
public:
    // The window's thread is the one that makes this object.
    WindowThreadCalls() : m_threadId(::GetCurrentThreadId()) {}

    // The window whose procedure hands WM_RUN_ON_WINDOW_THREAD to Serve.
    void Attach(HWND window) { m_window = window; }
    void Detach() { m_window = nullptr; }
    // From now on workers' calls return at once.
    void SetClosing() { m_closing = true; }
    bool Closing() const { return m_closing; }
    bool OnWindowThread() const { return ::GetCurrentThreadId() == m_threadId; }

    template <typename Result, typename Call>
    Result Run(Result fallback, Call&& call)
    {
        if (OnWindowThread()) {
            return call();
        }
        Result result = std::move(fallback);
        std::function<void()> run = [&] { result = call(); };
        Send(run);
        return result;
    }

    template <typename Call>
    void Run(Call&& call)
    {
        if (OnWindowThread()) {
            call();
            return;
        }
        std::function<void()> run = [&] { call(); };
        Send(run);
    }

    // For the window procedure: runs the call registered under the sequence number in wParam,
    // unless the window is closing. Anything else is ignored.
    void Serve(WPARAM sequence)
    {
        assert(OnWindowThread());
        if (m_closing) {
            return;  // its worker takes it back when its SendMessage returns
        }
        std::function<void()>* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_pending.find(sequence);
            if (found == m_pending.end()) {
                return;
            }
            call = found->second;
            m_pending.erase(found);
        }
        (*call)();
    }

    // How many calls are registered and not yet served or taken back (for the tests).
    std::size_t PendingCalls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending.size();
    }

private:
    void Send(std::function<void()>& run)
    {
        const HWND window = m_window;
        if (window == nullptr || m_closing) {
            return;
        }
        WPARAM sequence = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sequence = ++m_lastSequence;
            m_pending.emplace(sequence, &run);
        }
        // Answered by the window's procedure whether or not it served the call (closing), or fails
        // at once when the window has gone.
        ::SendMessageW(window, WM_RUN_ON_WINDOW_THREAD, sequence, 0);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(sequence);
    }

    const DWORD m_threadId;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_closing{false};
    mutable std::mutex m_mutex;
    WPARAM m_lastSequence = 0;  // under m_mutex
    std::unordered_map<WPARAM, std::function<void()>*> m_pending;  // under m_mutex
};

// Several modeless dialogs may each keep the window disabled while they show (the wait dialog, the
// replug dialog); the window is enabled again when the last of them has gone.
class ModalHold {
public:
    void SetWindow(HWND window) { m_window = window; }
    void Hold()
    {
        if (m_count++ == 0 && m_window != nullptr) {
            ::EnableWindow(m_window, FALSE);
        }
    }
    void Release()
    {
        if (m_count > 0 && --m_count == 0 && m_window != nullptr) {
            ::EnableWindow(m_window, TRUE);
        }
    }
    int Count() const { return m_count; }

private:
    HWND m_window = nullptr;
    int m_count = 0;  // the window's thread only
};
