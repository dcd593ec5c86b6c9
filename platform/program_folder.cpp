/*
 * Resolves the program folder: the mutex-guarded override if set, else the platform default,
 * created on each call.
 */
#include "platform/program_folder.h"

#include <mutex>
#include <system_error>

namespace {

std::mutex g_mutex;
std::filesystem::path g_override;

}  // namespace

void SetProgramFolder(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = folder;
}

std::filesystem::path ProgramFolder()
{
    std::filesystem::path folder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        folder = g_override;
    }
    if (folder.empty()) {
        folder = DefaultProgramFolder();
    }
    // Creation failure is swallowed; the path comes back whether or not the folder exists.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}
