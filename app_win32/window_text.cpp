/*
 * Reads a window's text into a UTF-16 string sized from its reported length, then cuts it to the
 * characters copied.
 */
#include "app_win32/window_text.h"

#include <algorithm>

std::wstring WindowTextOf(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}
