#pragma once
#include <windows.h>

#include <string>

// The folder chooser: the platform's folder browser rooted at the user's desktop folder (the whole
// namespace when that cannot be had), file-system folders only, the current choice in its status
// line. The chosen folder in the ANSI code page, as the pages keep it; empty when the user
// cancelled, or when the folder's name holds characters the code page lacks.
std::string ChooseFolder(HWND owner, const std::string& title);
