#include "app_win32/choose_folder.h"

#include <shlobj.h>

#include "device/wide_text_win32.h"

namespace {

// Only file-system folders, a status line, typed names validated, the resizable dialog.
constexpr UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;

int CALLBACK BrowseCallbackProc(HWND dialog, UINT message, LPARAM lParam, LPARAM)
{
    if (message == BFFM_SELCHANGED) {
        wchar_t path[MAX_PATH] = {};
        if (::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path)) {
            ::SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(path));
        }
    }
    return 0;
}

}  // namespace

std::string ChooseFolder(HWND owner, const std::string& title)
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
    std::string folder;
    if (chosen != nullptr) {
        wchar_t path[MAX_PATH] = {};
        std::string ansi;
        if (::SHGetPathFromIDListW(chosen, path) && NarrowAnsi(path, &ansi)) {
            folder = ansi;
        }
        ::CoTaskMemFree(chosen);
    }
    if (root != nullptr) {
        ::CoTaskMemFree(root);
    }
    return folder;
}
