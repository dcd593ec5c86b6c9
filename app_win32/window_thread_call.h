#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

// The window's private messages. WM_TRANSFER_PROGRESS is the file transfer's: wParam the bytes the
// unit has taken, lParam the file's size.
constexpr UINT WM_TRANSFER_PROGRESS = WM_APP + 1100;
// lParam: a std::function<void()>* to run on the window's thread (WindowThreadCalls).
constexpr UINT WM_RUN_ON_WINDOW_THREAD = WM_APP + 1101;

// Carries a worker's view calls to the window's thread: each is sent to the window and has run when
// the call returns, so a worker changes controls and shows boxes exactly as if it were the window.
// On the window's thread the call is made directly. The window's thread never waits for a worker;
// once the window is closing the calls are no longer served and return their fallback at once, so a
// worker never waits for a window that is going away.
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

    // For the window procedure: runs the call a worker sent, unless the window is closing.
    void Serve(LPARAM lParam) const
    {
        if (!m_closing) {
            (*reinterpret_cast<std::function<void()>*>(lParam))();
        }
    }

private:
    void Send(std::function<void()>& run)
    {
        const HWND window = m_window;
        if (window == nullptr || m_closing) {
            return;
        }
        ::SendMessageW(window, WM_RUN_ON_WINDOW_THREAD, 0, reinterpret_cast<LPARAM>(&run));
    }

    const DWORD m_threadId;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_closing{false};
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
