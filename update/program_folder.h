#pragma once
#include <filesystem>

// The program folder holds VekConfig.ini and the work files of a run (ULDB.bin, the pieces,
// Index.bin). It is the folder set with SetProgramFolder (the command line's --work-dir), else
// $VEK_HOME, else $XDG_DATA_HOME/VekUtility (~/.local/share/VekUtility); created on first use.
void SetProgramFolder(const std::filesystem::path& folder);
std::filesystem::path GetModuleDir();
