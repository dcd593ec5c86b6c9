#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/language_choice.h"

namespace {

constexpr Language kTw = Language::TraditionalChinese;
constexpr Language kCn = Language::SimplifiedChinese;
constexpr Language kEn = Language::English;

TEST(LanguageChoice, TheSystemsLocaleGivesItsLanguage)
{
    const struct {
        const char* locale;
        Language language;
    } cases[] = {
        // No locale, and the C library's own, are the unit's language.
        {"", kTw},
        {"C", kTw},
        {"C.UTF-8", kTw},
        {"C.utf8", kTw},
        {"POSIX", kTw},
        // English, wherever it is spoken, with or without a code set or modifier.
        {"en", kEn},
        {"en_US.UTF-8", kEn},
        {"en_GB", kEn},
        {"en_IN.utf8@euro", kEn},
        {"en-US", kEn},
        {"en-GB", kEn},
        // Simplified Chinese: the mainland, Singapore, or written in Hans.
        {"zh_CN.UTF-8", kCn},
        {"zh_CN.GB2312", kCn},
        {"zh_SG.UTF-8", kCn},
        {"zh-CN", kCn},
        {"zh-SG", kCn},
        {"zh-Hans", kCn},
        {"zh-Hans-HK", kCn},
        {"zh_Hans_CN", kCn},
        // Traditional Chinese, and everything else.
        {"zh_TW.UTF-8", kTw},
        {"zh_HK.UTF-8", kTw},
        {"zh-TW", kTw},
        {"zh-Hant-CN", kTw},
        {"zh", kTw},
        {"de_DE.UTF-8", kTw},
        {"ja-JP", kTw},
        {"eng", kTw},
        {"english", kTw},
        {"cn", kTw},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageOfLocale(c.locale), c.language) << "\"" << c.locale << "\"";
    }
}

TEST(LanguageChoice, TheOptionThenTheSettingThenTheLocaleDecide)
{
    const struct {
        std::optional<std::string> option;
        const char* setting;
        const char* locale;
        std::optional<Language> language;
    } cases[] = {
        {"en", "zh_CN", "zh_TW.UTF-8", kEn},
        {"zh_CN", "en", "en_US.UTF-8", kCn},
        {"zh_TW", "en", "en_US.UTF-8", kTw},
        {std::nullopt, "en", "zh_TW.UTF-8", kEn},
        {std::nullopt, "zh_CN", "C", kCn},
        {std::nullopt, "zh_TW", "en_US.UTF-8", kTw},
        {std::nullopt, "", "en_US.UTF-8", kEn},
        {std::nullopt, "", "zh_SG.UTF-8", kCn},
        {std::nullopt, "", "", kTw},
        // A setting that names no language is passed over.
        {std::nullopt, "English", "zh_CN.UTF-8", kCn},
        {std::nullopt, "EN", "", kTw},
        // An option that names no language is refused, whatever else there is.
        {"english", "en", "en_US.UTF-8", std::nullopt},
        {"", "", "", std::nullopt},
        {"en_US", "", "", std::nullopt},
        {"ZH_TW", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseLanguage(c.option, c.setting, c.locale), c.language)
            << "option " << c.option.value_or("(none)") << ", setting \"" << c.setting << "\", locale \"" << c.locale
            << "\"";
    }
}

TEST(LanguageChoice, EveryLanguageIsNamedByTheNameItIsChosenBy)
{
    for (const Language language : {kTw, kCn, kEn}) {
        EXPECT_EQ(LanguageNamed(LanguageName(language)), language) << LanguageName(language);
    }
}

}  // namespace
