#pragma once
#include <filesystem>

// Exit codes of vekutil.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// `check`: every unit was checked and at least one needs an update.
constexpr int kExitNeedsUpdate = 3;

// What the global options set up, shared by every subcommand, and the result of the one that ran.
struct CliContext {
    std::filesystem::path workDir;  // --work-dir: the program folder; empty = the default folder
    bool trace = false;  // --trace: report each step on stderr
    int exitCode = kExitSuccess;
};
