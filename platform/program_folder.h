#pragma once
#include <filesystem>

// The program folder holds VekConfig.ini and the work files of a run (ULDB.bin, the pieces,
// Index.bin). It is the folder set with SetProgramFolder (the command line's --work-dir), else the
// platform's default; created on first use.
void SetProgramFolder(const std::filesystem::path& folder);
std::filesystem::path ProgramFolder();

// The platform's default (program_folder_posix.cpp: $VEK_HOME, else $XDG_DATA_HOME/VekUtility, else
// ~/.local/share/VekUtility; program_folder_win32.cpp: %VEK_HOME%, else %LOCALAPPDATA%\VekUtility).
std::filesystem::path DefaultProgramFolder();
