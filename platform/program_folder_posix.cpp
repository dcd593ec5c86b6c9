/*
 * Picks the default program folder from the first non-empty of VEK_HOME, XDG_DATA_HOME and HOME,
 * else the current directory.
 */
#include <cstdlib>

#include "platform/program_folder.h"

std::filesystem::path DefaultProgramFolder()
{
    if (const char* home = std::getenv("VEK_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        return std::filesystem::path(data) / "VekUtility";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "VekUtility";
    }
    // current_path throws if the working directory cannot be read.
    return std::filesystem::current_path() / "VekUtility";
}
