#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>

// A C stream that closes itself; the piece files are streamed through stdio's buffers.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file for binary reading, or for binary writing (created or truncated).
inline std::FILE* OpenFile(const std::filesystem::path& path, bool forWriting)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), forWriting ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), forWriting ? "wb" : "rb");
#endif
}
