#pragma once
#include <filesystem>
#include <system_error>

// A folder of one run's own inside the program folder for its work files (the downloaded
// database, the pieces, Index.bin): a fresh name, created exclusively (a folder that is already
// there is never taken), reachable by the user alone on POSIX (mode 0700), and removed with
// everything in it when the object goes, however the run ends. Two runs on one program folder
// therefore never see each other's files, and files of the user's in the program folder are never
// touched. The platform's calls live in run_folder_posix.cpp and run_folder_win32.cpp.
class RunFolder {
public:
    // Makes the folder inside parent (created first when missing). On failure the object is empty
    // and error says why.
    static RunFolder Create(const std::filesystem::path& parent, std::error_code& error);

    RunFolder() = default;
    RunFolder(RunFolder&& other) noexcept;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder();

    const std::filesystem::path& Path() const { return m_path; }
    bool Empty() const { return m_path.empty(); }
    // Removes the folder and what is in it now; a link inside is removed, never followed. The
    // object is empty afterwards.
    void Remove();

private:
    explicit RunFolder(std::filesystem::path path) : m_path(std::move(path)) {}

    std::filesystem::path m_path;
};

// The platform's part. A new folder named "run-" and a random part inside parent, or empty with
// error set.
std::filesystem::path CreateFreshFolder(const std::filesystem::path& parent, std::error_code& error);
// Removes the folder tree without following links; on Windows a file that a scanner holds for a
// moment is tried again for a short while.
void RemoveFolderTree(const std::filesystem::path& folder);
