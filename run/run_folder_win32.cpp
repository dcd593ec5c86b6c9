#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "run/run_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kFolderPrefix[] = L"run-";
// A random name that exists already is passed over; this many tries before giving up.
constexpr int kNameAttempts = 100;
// Virus scanners and indexers open fresh files for a moment; while one holds a file of the
// folder, the folder cannot go. Removal is tried again for this long, this often.
constexpr auto kRemoveRetryTime = 2000ms;
constexpr auto kRemoveRetryPause = 50ms;

std::wstring RandomName()
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random(std::random_device{}() ^ ::GetCurrentProcessId());
    wchar_t name[32];
    std::swprintf(name, sizeof name / sizeof name[0], L"%ls%08x%02x", kFolderPrefix, static_cast<unsigned>(random()),
                  counter.fetch_add(1) & 0xFFu);
    return name;
}

}  // namespace

std::filesystem::path CreateFreshFolder(const std::filesystem::path& parent, std::error_code& error)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::filesystem::path folder = parent / RandomName();
        // Fails when the name exists in any form, a link or junction included: only a folder
        // this call made is ever used.
        if (::CreateDirectoryW(folder.c_str(), nullptr) != 0) {
            return folder;
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            error.assign(static_cast<int>(code), std::system_category());
            return {};
        }
    }
    error.assign(ERROR_ALREADY_EXISTS, std::system_category());
    return {};
}

void RemoveFolderTree(const std::filesystem::path& folder)
{
    const auto end = std::chrono::steady_clock::now() + kRemoveRetryTime;
    for (;;) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error || std::chrono::steady_clock::now() >= end) {
            return;
        }
        std::this_thread::sleep_for(kRemoveRetryPause);
    }
}
