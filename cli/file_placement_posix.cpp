#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/file_placement.h"

namespace {

std::error_code LastError()
{
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The kernel checks and renames in one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return LastError();
    }
    // A file system without that flag: a new link fails when the name is taken, then the old
    // name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        return LastError();
    }
    // Neither (some FUSE and network file systems): look, then rename. Only a file made in the
    // moment between the two can be replaced.
    std::error_code ec;
    if (std::filesystem::symlink_status(to, ec).type() != std::filesystem::file_type::not_found) {
        return std::make_error_code(std::errc::file_exists);
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastError();
}
