#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/catalogue.h"

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The conversions an entry may hold: the callers format with %d, %u and %s only.
std::string Conversions(const std::string& s)
{
    std::string found;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size()) {
            found += s[++i];
        }
    }
    return found;
}

TEST(TextCatalogue, EveryEntryIsWordsInUtf8WithOnlyTheConversionsItsCallersFill)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        const std::string words = Text(id);
        SCOPED_TRACE(TextName(id));
        EXPECT_FALSE(words.empty());
        EXPECT_TRUE(IsUtf8(words));
        for (const char conversion : Conversions(words)) {
            EXPECT_NE(std::string("dus%").find(conversion), std::string::npos) << "%" << conversion;
        }
        EXPECT_TRUE(names.insert(TextName(id)).second);
    }
}

TEST(TextCatalogue, KeepsTheUnitMakersWordsByteForByte)
{
    // A few entries whose exact bytes (a typo, full-width punctuation, an ideographic space) the
    // unit's owners know from the makers' own program.
    EXPECT_STREQ(Text(TextId::UpdateSucceeded), "更新成功，請拔除主機！");
    EXPECT_STREQ(Text(TextId::UploadDone), "測試照像資料庫上傳完成");
    EXPECT_STREQ(Text(TextId::FormatCaption), "格式化 flash　");
    EXPECT_STREQ(Text(static_cast<TextId>(kTextCount)), "") << "past the end: no text";
}

}  // namespace
