#pragma once
#include <windows.h>

#include "run/power_hold.h"

// The Windows program's hold: the window's thread asks for the system to stay in its working state
// (SetThreadExecutionState with ES_CONTINUOUS | ES_SYSTEM_REQUIRED: no sleep when idle), and the
// window names the reason it refuses to let the session end (ShutdownBlockReasonCreate: the text
// Windows shows beside the program when the user logs off, restarts or shuts down). The window
// itself refuses WM_QUERYENDSESSION meanwhile. Neither stops a user who closes the lid or chooses
// to shut down anyway.
class Win32PowerHold final : public SystemPowerHold {
public:
    Win32PowerHold() = default;
    ~Win32PowerHold() override;
    Win32PowerHold(const Win32PowerHold&) = delete;
    Win32PowerHold& operator=(const Win32PowerHold&) = delete;

    // The window that carries the shutdown block reason; its thread takes the hold.
    void SetWindow(HWND window);
    bool Acquire(const std::string& reason) override;
    void Release() override;

    // What is held now, for tests.
    bool SystemRequired() const { return m_bSystemRequired; }
    bool ShutdownBlocked() const { return m_bShutdownBlocked; }

private:
    HWND m_hWnd = nullptr;
    bool m_bSystemRequired = false;
    bool m_bShutdownBlocked = false;
};
