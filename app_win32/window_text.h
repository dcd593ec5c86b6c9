#pragma once
#include <windows.h>

#include <string>

// A window's (a control's) text.
std::wstring WindowTextOf(HWND window);
