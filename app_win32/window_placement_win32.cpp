/*
 * Decides where the main window appears: at the saved top-left corner if a window there still
 * touches a monitor, otherwise centred on the monitor under the mouse. Either way it is shifted to
 * lie within that monitor's work area. The place is saved only for a normal, visible window, and a
 * DPI change applies the rectangle Windows suggests.
 */
#include "app_win32/window_placement_win32.h"

#include <algorithm>

#include "platform/settings.h"

namespace {

// The rectangle moved, not resized, so that as much of it as fits lies inside `area`; a window
// larger than the area keeps its top-left corner (the title bar) inside.
RECT MoveInto(RECT rect, const RECT& area)
{
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // For example, with area 0..1920, width 400 and left 1800, min(1800, 1520) gives 1520. When
    // the width exceeds the area, area.right - width falls below area.left, and max keeps the left
    // edge inside.
    const LONG left = std::max(area.left, std::min(rect.left, area.right - width));
    const LONG top = std::max(area.top, std::min(rect.top, area.bottom - height));
    return RECT{left, top, left + width, top + height};
}

std::optional<RECT> WorkArea(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) {
        return std::nullopt;
    }
    return info.rcWork;
}

}  // namespace

POINT ChooseWindowPosition(SIZE size, const std::optional<POINT>& remembered, POINT cursor)
{
    if (remembered) {
        const RECT rect{remembered->x, remembered->y, remembered->x + size.cx, remembered->y + size.cy};
        // Only a place on a monitor still there: one unplugged since leaves nothing to see.
        if (const auto area = WorkArea(::MonitorFromRect(&rect, MONITOR_DEFAULTTONULL))) {
            const RECT placed = MoveInto(rect, *area);
            return POINT{placed.left, placed.top};
        }
    }
    const auto area = WorkArea(::MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY));
    if (!area) {
        // With no monitor information, the window goes to the screen origin.
        return POINT{0, 0};
    }
    // For example, a work area of 0..1920 and a width of 800 give left 560.
    const LONG left = area->left + ((area->right - area->left) - size.cx) / 2;
    const LONG top = area->top + ((area->bottom - area->top) - size.cy) / 2;
    const RECT placed = MoveInto(RECT{left, top, left + size.cx, top + size.cy}, *area);
    return POINT{placed.left, placed.top};
}

void PlaceMainWindow(HWND window, const std::filesystem::path& folder)
{
    RECT rect;
    if (!::GetWindowRect(window, &rect)) {
        return;
    }
    std::optional<POINT> remembered;
    if (const auto saved = LoadWindowPosition(folder)) {
        remembered = POINT{saved->left, saved->top};
    }
    POINT cursor{};
    if (!::GetCursorPos(&cursor)) {
        cursor = POINT{0, 0};  // no desktop to ask (a service): the primary monitor
    }
    const POINT at = ChooseWindowPosition(SIZE{rect.right - rect.left, rect.bottom - rect.top}, remembered, cursor);
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RememberMainWindowPlace(HWND window, const std::filesystem::path& folder)
{
    RECT rect;
    // A minimised or maximised window's rectangle is not its normal place, so nothing is saved and
    // the last saved place stays.
    if (::IsIconic(window) || ::IsZoomed(window) || !::IsWindowVisible(window) || !::GetWindowRect(window, &rect)) {
        return;
    }
    SaveWindowPosition(folder, WindowPosition{rect.left, rect.top});
}

void TakeSuggestedDpiRect(HWND window, LPARAM suggestedRect)
{
    const auto* rect = reinterpret_cast<const RECT*>(suggestedRect);
    if (rect == nullptr) {
        return;
    }
    ::SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}
