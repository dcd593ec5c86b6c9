/*
 * Converts between the program's UTF-8, the ANSI code page and Win32's UTF-16. Each conversion
 * takes two passes: one asks for the length, the other fills a buffer of exactly that length. A
 * failed conversion yields an empty string.
 */
#include "app_win32/wide_text.h"

#include <algorithm>

namespace {

std::wstring ToWide(UINT codePage, std::string_view text)
{
    // Returns early because the conversion calls fail for a zero length.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int chars = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (chars <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), chars);
    return wide;
}

std::string FromWide(UINT codePage, DWORD flags, std::wstring_view text, BOOL* lost)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, lost);
    if (bytes <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), length, result.data(), bytes, nullptr, lost);
    return result;
}

}  // namespace

std::wstring Widen(std::string_view utf8)
{
    return ToWide(CP_UTF8, utf8);
}

std::string Narrow(std::wstring_view wide)
{
    return FromWide(CP_UTF8, 0, wide, nullptr);
}

std::wstring WidenAnsi(std::string_view ansi)
{
    return ToWide(CP_ACP, ansi);
}

bool NarrowAnsi(std::wstring_view wide, std::string* ansi)
{
    // The lost flag is read only for other code pages, since CP_UTF8 takes no default-character
    // arguments.
    if (::GetACP() == CP_UTF8) {
        *ansi = FromWide(CP_UTF8, 0, wide, nullptr);  // every character has a place
        return true;
    }
    BOOL lost = FALSE;
    *ansi = FromWide(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, &lost);
    // False when a character was replaced, or when a non-empty text came back empty because the
    // conversion failed.
    return lost == FALSE && (wide.empty() || !ansi->empty());
}

std::wstring WindowTextOf(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    // One extra character for the terminator; the string is then cut to what was copied, which is
    // 0 on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}
