/*
 * Shows the platform's folder browser and takes the chosen folder only when its name fits the ANSI
 * code page. The browser's callback keeps the status line on the current selection; afterwards
 * both item lists are freed, and a refused folder is reported through the caller's refuse
 * function.
 */
#include "app_win32/choose_folder.h"

#include <shlobj.h>

#include <cstdio>

#include "device/ansi_path_win32.h"
#include "device/wide_text_win32.h"
#include "text/catalogue.h"

namespace {

// Only file-system folders, a status line, typed names validated, the resizable dialog.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;

int CALLBACK BrowseCallbackProc(HWND dialog, UINT message, LPARAM lParam, LPARAM)
{
    // A selection without a file-system path leaves the status line as it was.
    if (message == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
            ::SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
        }
    }
    return 0;
}

std::string NotInCodePageMessage(const std::filesystem::path& folder)
{
    const std::string name = Narrow(folder.native());
    // This first pass, with no buffer, only measures; a failed or empty format falls back to the
    // bare folder name.
    const int length = std::snprintf(nullptr, 0, ::Text(TextId::FolderNotInCodePage), AnsiCodePage(), name.c_str());
    if (length <= 0) {
        return name;
    }
    // One byte more for snprintf's terminator, cut off again by the resize: a 40-character message
    // gets a 41-byte buffer and ends at 40.
    std::string message(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(message.data(), message.size(), ::Text(TextId::FolderNotInCodePage), AnsiCodePage(), name.c_str());
    message.resize(static_cast<std::size_t>(length));
    return message;
}

}  // namespace

std::optional<std::filesystem::path> AcceptChosenFolder(const std::filesystem::path& folder, std::string* message)
{
    // message is written only on this path, so the caller's string is untouched for an accepted
    // folder.
    if (!AnsiFromPath(folder)) {
        *message = NotInCodePageMessage(folder);
        return std::nullopt;
    }
    return folder;
}

std::filesystem::path ChooseFolder(HWND owner, const std::string& title, const RefuseFolderFn& refuse)
{
    PIDLIST_ABSOLUTE root = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(owner, CSIDL_DESKTOPDIRECTORY, &root))) {
        root = nullptr;
    }
    wchar_t displayName[MAX_PATH] = {};
    const std::wstring wideTitle = Widen(title);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.pidlRoot = root;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = wideTitle.c_str();
    browse.ulFlags = kBrowseFlags;
    browse.lpfn = BrowseCallbackProc;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    std::filesystem::path folder;
    if (chosen != nullptr) {
        wchar_t path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(chosen, path)) {
            folder = path;
        }
        ::CoTaskMemFree(chosen);
    }
    if (root != nullptr) {
        ::CoTaskMemFree(root);
    }
    // Empty when the user cancelled or the chosen item has no file-system path.
    if (folder.empty()) {
        return {};
    }
    std::string message;
    if (const std::optional<std::filesystem::path> accepted = AcceptChosenFolder(folder, &message)) {
        return *accepted;
    }
    if (refuse) {
        refuse(message);
    }
    return {};
}
