#pragma once
#include <filesystem>
#include <optional>
#include <string>

// Why a database the user gave cannot be taken: it is no regular file (a folder, a named pipe, a
// device, a socket), or it cannot be opened (missing, not readable). Looked at without ever
// blocking, so that a pipe without a writer cannot hold the run.
struct GivenDatabaseProblem {
    bool notAFile = false;  // else it cannot be opened
    std::string reason;  // the system's reason, or what the path is instead of a file
};

// Nothing when the path opens as a regular file for reading.
std::optional<GivenDatabaseProblem> CheckGivenDatabase(const std::filesystem::path& path);
