#pragma once
#include <ostream>

#include "text/catalogue.h"

// The catalogue's languages as parameters of a test, printed by their --lang names.
struct LanguageCase {
    Language language;
    const char* name;
};

inline void PrintTo(const LanguageCase& language, std::ostream* out)
{
    *out << language.name;
}

inline constexpr LanguageCase kLanguages[] = {
    {Language::TraditionalChinese, "zh_TW"},
    {Language::SimplifiedChinese, "zh_CN"},
    {Language::English, "en"},
};
