/*
 * Keeps the system awake and blocks the session from ending while a hold is taken. Acquire sets
 * the thread execution state and, if a window is set, creates a shutdown block reason, recording
 * each success in a flag. Release and the destructor undo only what the flags show was taken.
 */
#include "app_win32/power_hold_win32.h"

#include "device/wide_text_win32.h"

Win32PowerHold::~Win32PowerHold()
{
    Release();
}

void Win32PowerHold::SetWindow(HWND window)
{
    // The block reason belongs to the old window, so it is removed before the handle is replaced;
    // the next Acquire creates it on the new window.
    if (window != m_hWnd && m_bShutdownBlocked) {
        ::ShutdownBlockReasonDestroy(m_hWnd);
        m_bShutdownBlocked = false;
    }
    m_hWnd = window;
}

bool Win32PowerHold::Acquire(const std::string& reason)
{
    // The state stays in force until this thread sets it again.
    m_bSystemRequired = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    if (m_hWnd != nullptr && !m_bShutdownBlocked) {
        m_bShutdownBlocked = ::ShutdownBlockReasonCreate(m_hWnd, Widen(reason).c_str()) != FALSE;
    }
    return m_bSystemRequired || m_bShutdownBlocked;
}

void Win32PowerHold::Release()
{
    if (m_bSystemRequired) {
        ::SetThreadExecutionState(ES_CONTINUOUS);
        m_bSystemRequired = false;
    }
    if (m_bShutdownBlocked) {
        ::ShutdownBlockReasonDestroy(m_hWnd);
        m_bShutdownBlocked = false;
    }
}
