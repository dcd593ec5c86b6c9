/*
 * Supplies the error category behind NotRegularFile, so that OpenFile's refusals carry a readable
 * reason; MakeError pairs a kind with the single category instance.
 */
#include "protocol/file_handle.h"

#include <string>

namespace {

class NotRegularFileErrors : public std::error_category {
public:
    const char* name() const noexcept override { return "not a regular file"; }
    std::string message(int value) const override
    {
        // Other, and any value outside the enum, falls through to the generic text.
        switch (static_cast<NotRegularFile>(value)) {
        case NotRegularFile::Folder:
            return "a folder, not a file";
        case NotRegularFile::NamedPipe:
            return "a named pipe, not a file";
        case NotRegularFile::Device:
            return "a device, not a file";
        case NotRegularFile::Socket:
            return "a socket, not a file";
        case NotRegularFile::Other:
            break;
        }
        return "not a regular file";
    }
};

}  // namespace

const std::error_category& NotRegularFileCategory()
{
    // A function-local static gives one instance for the whole program, which error_code compares
    // by address.
    static const NotRegularFileErrors category;
    return category;
}

std::error_code MakeError(NotRegularFile kind)
{
    return {static_cast<int>(kind), NotRegularFileCategory()};
}
