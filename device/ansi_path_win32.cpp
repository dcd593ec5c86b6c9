#include "device/ansi_path_win32.h"

#include <windows.h>

namespace {

// Wide text from bytes in the code page; nothing when a byte sequence is not a character of it.
std::optional<std::wstring> StrictWide(std::string_view bytes)
{
    if (bytes.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(bytes.size());
    const int chars = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (chars <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), chars) != chars) {
        return std::nullopt;
    }
    return wide;
}

// Bytes in the code page; nothing when a character has no place in it. A UTF-8 code page (the
// system's "Unicode UTF-8" option) takes every character but an unpaired surrogate.
std::optional<std::string> StrictBytes(std::wstring_view wide)
{
    if (wide.empty()) {
        return std::string();
    }
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaultUsed = FALSE;
    BOOL* lost = utf8 ? nullptr : &defaultUsed;  // must be null for UTF-8
    const int length = static_cast<int>(wide.size());
    const int bytes = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, lost);
    if (bytes <= 0 || defaultUsed) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(bytes), '\0');
    if (::WideCharToMultiByte(CP_ACP, flags, wide.data(), length, text.data(), bytes, nullptr, lost) != bytes ||
        defaultUsed) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::string> AnsiFromPath(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    std::optional<std::string> ansi = StrictBytes(wide);
    // The bytes must lead back to the same name: that is what the other end will open.
    if (!ansi || StrictWide(*ansi) != wide) {
        return std::nullopt;
    }
    return ansi;
}

std::optional<std::filesystem::path> PathFromAnsi(std::string_view ansi)
{
    std::optional<std::wstring> wide = StrictWide(ansi);
    if (!wide) {
        return std::nullopt;
    }
    return std::filesystem::path(std::move(*wide));
}

unsigned AnsiCodePage()
{
    return ::GetACP();
}
