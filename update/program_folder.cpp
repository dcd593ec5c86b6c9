/*
 * Chooses the program folder. An override stored under a mutex wins; otherwise FromEnvironment's
 * order of variables applies. GetModuleDir tries to create the folder on every call.
 */
#include "update/program_folder.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
std::filesystem::path g_override;

std::filesystem::path FromEnvironment()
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
    // Used when every variable above is unset or empty.
    return std::filesystem::current_path() / "VekUtility";
}

}  // namespace

void SetProgramFolder(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = folder;
}

std::filesystem::path GetModuleDir()
{
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        folder = g_override;
    }
    if (folder.empty()) {
        folder = FromEnvironment();
    }
    std::error_code ec;
    // A failure to create the folder is swallowed through ec, and the path is returned either way.
    std::filesystem::create_directories(folder, ec);
    return folder;
}
