/*
 * Converts between UTF-8, UTF-16 and the ANSI code page. Two helpers call the Win32 conversion
 * twice: first with no buffer to measure the result, then to fill a buffer of that size. The
 * public functions differ only in the code page and in whether bad or unmappable characters fail
 * or are replaced.
 */
#include "device/wide_text_win32.h"

#include <windows.h>

namespace {

std::optional<std::wstring> ToWide(UINT codePage, DWORD flags, std::string_view text)
{
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    // Given no buffer, the call returns the number of UTF-16 units needed. Zero means failure,
    // such as invalid bytes when MB_ERR_INVALID_CHARS is set.
    const int chars = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (chars <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), chars);
    return wide;
}

std::string FromWide(UINT codePage, DWORD flags, std::wstring_view text, BOOL* lost)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // When lost is given, the call sets it to TRUE if any character had to be replaced by the
    // default character.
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
    // A failure comes back as an empty string, which callers cannot tell apart from empty input.
    return ToWide(CP_UTF8, 0, utf8).value_or(std::wstring());
}

std::optional<std::wstring> WidenValidUtf8(std::string_view text)
{
    return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text);
}

std::string Narrow(std::wstring_view wide)
{
    return FromWide(CP_UTF8, 0, wide, nullptr);
}

std::wstring WidenAnsi(std::string_view ansi)
{
    return ToWide(CP_ACP, 0, ansi).value_or(std::wstring());
}

bool NarrowAnsi(std::wstring_view wide, std::string* ansi)
{
    if (::GetACP() == CP_UTF8) {
        *ansi = FromWide(CP_UTF8, 0, wide, nullptr);  // every character has a place
        return true;
    }
    BOOL lost = FALSE;
    *ansi = FromWide(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, &lost);
    // A non-empty input that gives an empty result means the conversion call itself failed, and
    // this also counts as failure.
    return lost == FALSE && (wide.empty() || !ansi->empty());
}

std::string NarrowAnsiBestFit(std::wstring_view wide)
{
    // Without WC_NO_BEST_FIT_CHARS, look-alike characters may stand in for missing ones.
    return FromWide(CP_ACP, 0, wide, nullptr);
}
