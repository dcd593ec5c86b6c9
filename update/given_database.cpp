/*
 * Opens the path for reading; a failed open becomes a problem whose notAFile flag comes from the
 * error's category.
 */
#include "update/given_database.h"

#include "protocol/file_handle.h"

std::optional<GivenDatabaseProblem> CheckGivenDatabase(const std::filesystem::path& path)
{
    std::error_code error;
    if (FilePtr file{OpenFile(path, FileOpenMode::Read, &error)}) {
        return std::nullopt;
    }
    return GivenDatabaseProblem{error.category() == NotRegularFileCategory(), error.message()};
}
