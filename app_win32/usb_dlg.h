#pragma once
#include <windows.h>

#include <atomic>

#include "app_win32/color_font_static.h"
#include "update/update_view.h"

class ModalHold;

// The replug dialog: TextId::ReplugUnplug in green, then TextId::ReplugPlugIn in dark red, at 18 points, while the
// run watches the unit go and come back. It has no caption and no Close; it keeps the window
// disabled while it shows. Esc ends it at any time: the run then gives up the replug. Modeless, on
// the window's thread: the run drives it through the view.
class CUSBDlg {
public:
    static constexpr COLORREF kUnplugColour = RGB(0, 127, 0);
    static constexpr COLORREF kPlugInColour = RGB(127, 0, 0);
    static constexpr int kPromptPoints = 18;

    CUSBDlg() = default;
    ~CUSBDlg();
    CUSBDlg(const CUSBDlg&) = delete;
    CUSBDlg& operator=(const CUSBDlg&) = delete;

    // Shown afresh over `owner`, which `hold` keeps disabled meanwhile: the unplug prompt, not
    // cancelled. It stays above every window, and the owner flashes in the taskbar until the user
    // brings it forward.
    void Show(HWND owner, ModalHold& hold);
    void SetPrompt(ReplugPrompt prompt);
    // The user pressed Esc; may be asked from any thread.
    bool Cancelled() const { return m_bCancelled; }
    // The run's end of it.
    void Close();
    bool Showing() const { return m_hWnd != nullptr; }
    HWND Window() const { return m_hWnd; }
    const CColorFontStatic& Prompt() const { return m_stcPrompt; }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND window);
    void FitPrompt();
    void End();

    HWND m_hWnd = nullptr;
    ModalHold* m_hold = nullptr;
    std::atomic<bool> m_bCancelled{false};
    CColorFontStatic m_stcPrompt;
};
