#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/command_channel_name.h"

namespace {

constexpr const char* kSocketName = "VekUtility-command";
// Used when the session has no runtime folder: a folder of the user's own in the shared
// temporary folder, made private on first use.
constexpr const char* kFallbackParent = "/tmp";
constexpr const char* kFallbackPrefix = "VekUtility-";
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kGroupOrOtherBits = 077;

// A folder that is the user's alone: a real folder (no link), owned by the user, with no access
// for group or others. Anything else may be another user's trap.
bool IsPrivateFolder(const std::string& folder, std::string* why)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (why != nullptr) {
            *why = folder + ": " + std::strerror(errno);
        }
        return false;
    }
    const char* problem = nullptr;
    if (!S_ISDIR(info.st_mode)) {
        problem = "not a folder";
    } else if (info.st_uid != ::getuid()) {
        problem = "owned by another user";
    } else if ((info.st_mode & kGroupOrOtherBits) != 0) {
        problem = "open to other users";
    }
    if (problem != nullptr && why != nullptr) {
        *why = folder + ": " + problem;
    }
    return problem == nullptr;
}

}  // namespace

std::optional<std::string> CommandChannelName(std::string* why)
{
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        folder = runtime;
    } else {
        folder = std::string(kFallbackParent) + "/" + kFallbackPrefix + std::to_string(::getuid());
        // Made private here if it is new; an existing one must already be private (checked below).
        ::mkdir(folder.c_str(), kPrivateMode);
    }
    if (!IsPrivateFolder(folder, why)) {
        return std::nullopt;
    }
    return folder + "/" + kSocketName;
}
