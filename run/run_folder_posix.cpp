#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "run/run_folder.h"

namespace {
constexpr const char* kFolderTemplate = "run-XXXXXX";
}  // namespace

std::filesystem::path CreateFreshFolder(const std::filesystem::path& parent, std::error_code& error)
{
    // mkdtemp picks a name that does not exist and creates it with mode 0700 in one step; a name
    // that appears in between (even a link) makes it try another.
    const std::string pattern = (parent / kFolderTemplate).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        error.assign(errno, std::generic_category());
        return {};
    }
    return std::filesystem::path(name.data());
}

void RemoveFolderTree(const std::filesystem::path& folder)
{
    // remove_all removes a link itself, never what it points to, and so does it for the folder.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
