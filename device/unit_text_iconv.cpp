// The unit's code page through the C library's iconv, which knows code page 950 by that name.
#include <iconv.h>

#include <cerrno>

#include "device/unit_text.h"

namespace {

constexpr const char* kUnitCodePage = "CP950";
constexpr const char* kProgramEncoding = "UTF-8";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// One byte of the code page gives at most this many bytes of UTF-8 (a two-byte character gives
// three).
constexpr std::size_t kUtf8BytesPerByte = 3;

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can into `out`; false with errno when it stopped early.
    bool Convert(std::string_view& in, std::string& out)
    {
        char* source = const_cast<char*>(in.data());
        std::size_t sourceLeft = in.size();
        bool ok = true;
        while (sourceLeft > 0) {
            const std::size_t room = sourceLeft * kUtf8BytesPerByte + 16;
            const std::size_t start = out.size();
            out.resize(start + room);
            char* target = out.data() + start;
            std::size_t targetLeft = room;
            const std::size_t result = iconv(m_cd, &source, &sourceLeft, &target, &targetLeft);
            out.resize(out.size() - targetLeft);
            if (result != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno != E2BIG) {
                ok = false;
                break;
            }
        }
        in = std::string_view(source, sourceLeft);
        return ok;
    }

    void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string DecodeUnitText(std::string_view bytes)
{
    std::string text;
    Converter converter(kProgramEncoding, kUnitCodePage);
    while (!bytes.empty()) {
        if (converter.Valid() && converter.Convert(bytes, text)) {
            break;
        }
        // Invalid or cut short (or no converter at all): this byte begins no character.
        const unsigned char byte = static_cast<unsigned char>(bytes.front());
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += kReplacement;
        }
        bytes.remove_prefix(1);
        if (converter.Valid()) {
            converter.Reset();
        }
    }
    return text;
}

std::optional<std::string> EncodeUnitText(std::string_view utf8)
{
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    Converter converter(kUnitCodePage, kProgramEncoding);
    if (!converter.Valid()) {
        return std::nullopt;
    }
    std::string bytes;
    if (!converter.Convert(utf8, bytes) || !utf8.empty()) {
        return std::nullopt;
    }
    return bytes;
}
