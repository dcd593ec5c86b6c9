/*
 * Gives each test its own folder under the system temporary directory, named from a prefix and a
 * random number, and removes the folder with all its contents when the TempDir is destroyed;
 * WriteBytes and ReadBytes move whole files in and out as raw bytes.
 */
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A fresh folder for one test, removed with everything in it when the test ends.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vek-test")
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
        // Uses the throwing overload, so a folder that cannot be made fails the test at once.
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        // Uses the error_code overload, so a failed removal never throws from the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
