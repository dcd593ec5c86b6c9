#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A file written beside its target as "<target>.part" and put in the target's place in one step,
// flushed to disk first, only once it is complete: an interrupted or failed write never leaves a
// partial target or destroys an older one. The platform's file calls live in
// replacing_file_posix.cpp and replacing_file_win32.cpp.
class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();  // removes the part file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Each returns 0 or the system's error code.
    int Create();
    int Write(const char* data, std::size_t size);
    // Flushes the part file to disk and closes it, so that it can be looked at before it counts.
    int Finish();
    // Finishes the part file if that has not happened, then puts it in the target's place.
    int Commit();
    // Closes and removes the part file; the target stays as it was.
    void Discard();

    const std::filesystem::path& PartPath() const { return m_part; }

    // The system's text for an error code these calls returned.
    static std::string ErrorText(int code);

private:
    void CloseHandle();

    std::filesystem::path m_target;
    std::filesystem::path m_part;
    std::intptr_t m_handle = -1;
    bool m_created = false;
    bool m_committed = false;
};
