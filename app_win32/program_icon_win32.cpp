/*
 * Loads the executable's icon group kProgramIconId at the system's large and small icon sizes and
 * sends each one that loads to the window with WM_SETICON; a size that fails to load is left
 * unset.
 */
#include "app_win32/program_icon_win32.h"

void SetProgramIcon(HWND window)
{
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    // Shared icons stay loaded with the module: nothing to destroy when the window goes.
    const auto load = [module](int metricX, int metricY) {
        // The system metrics give the exact pixel sizes, so LoadImageW picks or scales the
        // matching image from the group.
        return static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                               ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY), LR_SHARED));
    };
    if (const HICON large = load(SM_CXICON, SM_CYICON)) {
        ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    }
    if (const HICON small = load(SM_CXSMICON, SM_CYSMICON)) {
        ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}
