#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <system_error>

#include "platform/program_folder.h"

namespace {

constexpr wchar_t kHomeVariable[] = L"VEK_HOME";
constexpr wchar_t kFolderName[] = L"VekUtility";

// An environment variable in its own characters: a folder name that the 8-bit code page cannot
// spell stays intact. Empty when unset.
std::wstring Environment(const wchar_t* name)
{
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size <= 1) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

// The user's local application data folder (%LOCALAPPDATA%): the installed program's folder under
// Program Files is not writable for the user, and the work files are large and need no roaming.
std::filesystem::path LocalAppData()
{
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
    std::unique_ptr<wchar_t, CoTaskMemDeleter> folder(raw);
    if (SUCCEEDED(result) && folder) {
        return std::filesystem::path(folder.get());
    }
    return std::filesystem::path(Environment(L"LOCALAPPDATA"));
}

}  // namespace

std::filesystem::path DefaultProgramFolder()
{
    if (const std::wstring home = Environment(kHomeVariable); !home.empty()) {
        return std::filesystem::path(home);
    }
    if (const std::filesystem::path data = LocalAppData(); !data.empty()) {
        return data / kFolderName;
    }
    std::error_code ignored;
    return std::filesystem::current_path(ignored) / kFolderName;
}
