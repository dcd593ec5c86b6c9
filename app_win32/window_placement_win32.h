#pragma once
// Where the main window appears and how it follows a change of monitor DPI.
#include <windows.h>

#include <filesystem>
#include <optional>

// The top-left corner for a window of `size`: `remembered` when a window there lies on a monitor
// (moved into that monitor's work area where it sticks out), else centred on the work area of the
// monitor under `cursor`.
POINT ChooseWindowPosition(SIZE size, const std::optional<POINT>& remembered, POINT cursor);

// Puts the main window where it was last (the settings file in `folder`) or centred on the monitor
// under the mouse.
void PlaceMainWindow(HWND window, const std::filesystem::path& folder);

// Keeps where the main window is for the next start; a minimised or maximised window keeps the
// place it had before.
void RememberMainWindowPlace(HWND window, const std::filesystem::path& folder);

// WM_DPICHANGED: the window takes the rectangle Windows suggests for the new DPI, so that it keeps
// its size in inches and stays under the mouse that dragged it.
void TakeSuggestedDpiRect(HWND window, LPARAM suggestedRect);
