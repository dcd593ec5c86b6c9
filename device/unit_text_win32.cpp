// The unit's code page is the system's ANSI code page, 950 on the PCs the units were made for.
#include <windows.h>

#include "device/unit_text.h"
#include "device/wide_text_win32.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// One character of the ANSI code page, strictly: false when the bytes are none.
bool WidenCharacter(const char* bytes, int length, std::wstring& out)
{
    wchar_t wide[2];
    const int chars = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (chars <= 0) {
        return false;
    }
    out.append(wide, static_cast<std::size_t>(chars));
    return true;
}

}  // namespace

std::string DecodeUnitText(std::string_view bytes)
{
    if (::GetACP() == CP_UTF8) {
        // A system set to UTF-8 stands in its bad bytes with U+FFFD itself.
        return Narrow(Widen(bytes));
    }
    std::wstring wide;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool lead = ::IsDBCSLeadByteEx(CP_ACP, byte) != FALSE;
        if (lead && i + 1 < bytes.size() && WidenCharacter(bytes.data() + i, 2, wide)) {
            i += 2;
            continue;
        }
        if (!lead && WidenCharacter(bytes.data() + i, 1, wide)) {
            ++i;
            continue;
        }
        wide += kReplacement;
        ++i;
    }
    return Narrow(wide);
}

std::optional<std::string> EncodeUnitText(std::string_view utf8)
{
    const std::optional<std::wstring> wide = WidenValidUtf8(utf8);
    if (!wide) {
        return std::nullopt;
    }
    std::string bytes;
    if (!NarrowAnsi(*wide, &bytes)) {
        return std::nullopt;
    }
    return bytes;
}
