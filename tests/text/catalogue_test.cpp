/*
 * Checks the text catalogue from outside. Each entry in each of the three languages must be
 * non-empty, well-formed UTF-8, and carry the same printf conversions, flags and widths in the
 * same order as its Traditional Chinese entry. Entry names must be unique, English must hold no
 * CJK text except the product name, the chosen language must switch what Text returns, and some
 * entries must keep exact bytes. The UTF-8 and format scanners are written out by hand, so the
 * checks rest on no locale. The current language is shared state, so the test that changes it puts
 * back the language it found.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "text/catalogue.h"

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& s)
{
    // Walks one encoded character per step: i jumps past the lead byte and its continuation bytes,
    // so a continuation byte met here stands alone and is refused as a lead.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // The min of each length refuses overlong forms: C0 80 decodes to 0, below 0x80, and
            // fails.
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, which must lie inside the string; a
        // three-byte lead at index 0 of a two-byte string gives 0 + 2 >= 2 and fails.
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
        // Besides overlong forms, refuses code points past 0x10FFFF and the surrogates; for
        // example, ED A0 80 decodes to 0xD800.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The conversions of a printf format, each with its flags and width ("%s (%04X)" gives "s", "04X").
std::string Conversions(const std::string& s)
{
    std::string found;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' as the last byte has no conversion and is skipped.
        if (s[i] != '%' || i + 1 >= s.size()) {
            continue;
        }
        // Flags and width are '-' and digits only; end stops on the conversion character, which
        // substr keeps. For "%04X" end is i + 3 and the piece is "04X"; "%%" gives "%" and counts
        // as a conversion.
        std::size_t end = i + 1;
        while (end < s.size() && std::string("-0123456789").find(s[end]) != std::string::npos) {
            ++end;
        }
        found += s.substr(i + 1, end - i) + ' ';
        i = end;
    }
    return found;
}

// The conversion characters only: the callers format with %d, %u, %X and %s.
std::string ConversionLetters(const std::string& s)
{
    std::string letters;
    const std::string conversions = Conversions(s);
    // Each conversion ends in a space, so the byte before each space is its letter: "s 04X " gives
    // "sX".
    for (std::size_t i = 0; i < conversions.size(); ++i) {
        if (conversions[i] == ' ') {
            letters += conversions[i - 1];
        }
    }
    return letters;
}

// The three languages every entry must have, Traditional Chinese first as the reference.
constexpr Language kLanguages[] = {Language::TraditionalChinese, Language::SimplifiedChinese, Language::English};

// Names shown in failure traces; a value outside the three cases yields "?".
const char* LanguageName(Language language)
{
    switch (language) {
    case Language::TraditionalChinese:
        return "zh_TW";
    case Language::SimplifiedChinese:
        return "zh_CN";
    case Language::English:
        return "en";
    }
    return "?";
}

// Whether the text holds a character of the CJK ideograph blocks or their punctuation and
// full-width forms: what an English reader could not read.
bool HoldsChinese(const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Only three-byte sequences are decoded, since every range below lies between 0x0800 and
        // 0xFFFF; continuation bytes are not checked here.
        if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            const unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            // CJK punctuation through the unified ideographs, compatibility ideographs, and the
            // half- and full-width forms, such as the full-width comma U+FF0C.
            if ((code >= 0x3000 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFF00 && code <= 0xFFEF)) {
                return true;
            }
        }
    }
    return false;
}

TEST(TextCatalogue, EveryEntryOfEveryLanguageIsWordsInUtf8WithTheTraditionalEntrysConversions)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        SCOPED_TRACE(TextName(id));
        // The reference whose conversions every language, itself included, must match.
        const std::string traditional = TextIn(Language::TraditionalChinese, id);
        for (const Language language : kLanguages) {
            SCOPED_TRACE(LanguageName(language));
            const std::string words = TextIn(language, id);
            EXPECT_FALSE(words.empty());
            EXPECT_TRUE(IsUtf8(words));
            // The callers format with %d, %u, %X and %s only, in the Traditional entry's order.
            for (const char conversion : ConversionLetters(words)) {
                // %% shows up as '%', so it is allowed alongside d, u, s and X.
                EXPECT_NE(std::string("dusX%").find(conversion), std::string::npos) << "%" << conversion;
            }
            // Compares whole conversions with flags and widths, so "%04X" against "%X" fails, as
            // does a reordered or missing conversion.
            EXPECT_EQ(Conversions(words), Conversions(traditional));
        }
        // insert reports false on a name already seen, so a duplicate name fails.
        EXPECT_TRUE(names.insert(TextName(id)).second);
    }
}

TEST(TextCatalogue, EnglishHoldsNoChineseButTheProgramsName)
{
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        SCOPED_TRACE(TextName(id));
        // The product name is the one entry allowed to be Chinese in English, and it must read the
        // same in all three languages.
        if (id == TextId::ProductName) {
            EXPECT_STREQ(TextIn(Language::English, id), TextIn(Language::TraditionalChinese, id));
            EXPECT_STREQ(TextIn(Language::SimplifiedChinese, id), TextIn(Language::TraditionalChinese, id));
        } else {
            EXPECT_FALSE(HoldsChinese(TextIn(Language::English, id))) << TextIn(Language::English, id);
        }
    }
}

TEST(TextCatalogue, TextAnswersInTheChosenLanguage)
{
    const Language before = CurrentLanguage();
    EXPECT_EQ(before, Language::TraditionalChinese) << "the default";
    const std::pair<Language, const char*> cases[] = {
        {Language::English, "Update complete. Please unplug the unit."},
        {Language::SimplifiedChinese, "更新成功，请拔除主机！"},
        {Language::TraditionalChinese, "更新成功，請拔除主機！"},
    };
    for (const auto& [language, words] : cases) {
        SetLanguage(language);
        EXPECT_EQ(CurrentLanguage(), language);
        EXPECT_STREQ(Text(TextId::UpdateSucceeded), words) << LanguageName(language);
    }
    // Puts back the default, so later tests that read Text without choosing still get Traditional
    // Chinese.
    SetLanguage(before);
}

TEST(TextCatalogue, KeepsTheUnitMakersWordsByteForByte)
{
    // A few entries whose exact bytes (a typo, full-width punctuation, an ideographic space) the
    // unit's owners know from the makers' own program.
    EXPECT_STREQ(Text(TextId::UpdateSucceeded), "更新成功，請拔除主機！");
    EXPECT_STREQ(Text(TextId::UploadDone), "測試照像資料庫上傳完成");
    EXPECT_STREQ(Text(TextId::FormatCaption), "格式化 flash　");
    EXPECT_STREQ(Text(TextId::AmModeHighSpeed), "High Seppd Mode");
    // kTextCount is one past the last id; both lookups give an empty string for it rather than
    // another entry's words.
    EXPECT_STREQ(Text(static_cast<TextId>(kTextCount)), "") << "past the end: no text";
    for (const Language language : kLanguages) {
        EXPECT_STREQ(TextIn(language, static_cast<TextId>(kTextCount)), "") << LanguageName(language);
    }
}

}  // namespace
