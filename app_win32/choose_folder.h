#pragma once
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The folder chooser: the platform's folder browser rooted at the user's desktop folder (the whole
// namespace when that cannot be had), file-system folders only, the current choice in its status
// line. The folder must be one whose name the ANSI code page carries, as the pages' folders are
// 8-bit text there; `refuse` is given the message that says why another one is not taken. Empty
// when the user cancelled or the folder was refused.
using RefuseFolderFn = std::function<void(const std::string& message)>;
std::filesystem::path ChooseFolder(HWND owner, const std::string& title, const RefuseFolderFn& refuse);

// The chooser's check of the chosen folder: the folder, or nothing and `message` (UTF-8) says that
// its name holds characters the code page lacks.
std::optional<std::filesystem::path> AcceptChosenFolder(const std::filesystem::path& folder, std::string* message);
