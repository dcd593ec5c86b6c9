#pragma once
// The program's icon on its main window: the title bar and Alt+Tab show the window's own icons, not
// the executable's.
#include <windows.h>

// The icon group's id in VekUtility.rc.in: the first group, the one Explorer shows for the file.
constexpr WORD kProgramIconId = 1;

// Gives the window the program's icon in the sizes of the system's small and large icons; nothing
// when the executable carries none (a test program).
void SetProgramIcon(HWND window);
