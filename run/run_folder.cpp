/*
 * Owns one run's work folder. Create makes the parent and then a fresh folder through
 * CreateFreshFolder. A move hands the path over and empties the source, so only one object ever
 * removes the folder.
 */
#include "run/run_folder.h"

#include <utility>

RunFolder RunFolder::Create(const std::filesystem::path& parent, std::error_code& error)
{
    error.clear();
    std::filesystem::create_directories(parent, error);
    if (error) {
        return {};
    }
    std::filesystem::path folder = CreateFreshFolder(parent, error);
    if (error) {
        return {};
    }
    return RunFolder(std::move(folder));
}

RunFolder::RunFolder(RunFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept
{
    if (this != &other) {
        // The folder this object held goes before the other's is taken.
        Remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

RunFolder::~RunFolder()
{
    Remove();
}

void RunFolder::Remove()
{
    if (!m_path.empty()) {
        RemoveFolderTree(m_path);
        m_path.clear();
    }
}
