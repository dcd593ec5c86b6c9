/*
 * Maps language names and locale strings to Language values. LanguageNamed and LanguageName read
 * the one kNames table in either direction. LanguageOfLocale splits a locale into lower-cased
 * parts through PartsOf and decides by language, then script, then territory. ChooseLanguage tries
 * the option, the setting and the locale in that order, and stops at the first that applies.
 */
#include "text/language_choice.h"

#include <algorithm>
#include <cctype>

namespace {

struct NamedLanguage {
    const char* name;
    Language language;
};

// Names compare exactly and case-sensitively, so "ZH_tw" names nothing; LanguageName falls back to
// the first entry.
constexpr NamedLanguage kNames[] = {
    {"zh_TW", Language::TraditionalChinese},
    {"zh_CN", Language::SimplifiedChinese},
    {"en", Language::English},
};

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        // Going through unsigned char keeps bytes above 0x7F from reaching tolower as negative
        // values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The locale's parts before its code set and modifier ("zh_CN.UTF-8@x" gives "zh", "CN"), split
// at '_' and '-': language, then script or territory in either order.
struct LocaleParts {
    std::string language;
    std::string script;
    std::string territory;
};

LocaleParts PartsOf(std::string_view locale)
{
    const std::size_t end = locale.find_first_of(".@");
    const std::string_view name = locale.substr(0, end);
    LocaleParts parts;
    std::size_t start = 0;
    bool first = true;
    // Using <= visits an empty last part too; "zh-Hans-CN" gives language "zh", script "hans"
    // (four letters) and territory "cn", and any later territory-sized part is dropped.
    while (start <= name.size()) {
        // When no separator follows, find_first_of gives npos, which is clamped to the end of the
        // name.
        const std::size_t stop = std::min(name.find_first_of("_-", start), name.size());
        const std::string part = Lower(name.substr(start, stop - start));
        if (first) {
            parts.language = part;
            first = false;
        } else if (part.size() == 4) {
            parts.script = part;
        } else if (parts.territory.empty()) {
            parts.territory = part;
        }
        start = stop + 1;
    }
    return parts;
}

}  // namespace

std::optional<Language> LanguageNamed(std::string_view name)
{
    for (const NamedLanguage& named : kNames) {
        if (name == named.name) {
            return named.language;
        }
    }
    return std::nullopt;
}

const char* LanguageName(Language language)
{
    for (const NamedLanguage& named : kNames) {
        if (named.language == language) {
            return named.name;
        }
    }
    return kNames[0].name;
}

Language LanguageOfLocale(std::string_view locale)
{
    const LocaleParts parts = PartsOf(locale);
    if (parts.language == "en") {
        return Language::English;
    }
    if (parts.language == "zh") {
        if (parts.script == "hans") {
            return Language::SimplifiedChinese;
        }
        // An explicit script wins, so "zh-Hant-CN" stays Traditional while "zh_CN.UTF-8" becomes
        // Simplified.
        if (parts.script.empty() && (parts.territory == "cn" || parts.territory == "sg")) {
            return Language::SimplifiedChinese;
        }
    }
    return Language::TraditionalChinese;
}

std::optional<Language> ChooseLanguage(const std::optional<std::string>& option, std::string_view setting,
                                       std::string_view locale)
{
    // A given option that names nothing yields none at once, without falling back to the setting
    // or the locale.
    if (option) {
        return LanguageNamed(*option);
    }
    if (const std::optional<Language> set = LanguageNamed(setting)) {
        return set;
    }
    return LanguageOfLocale(locale);
}
