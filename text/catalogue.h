#pragma once

#include <cstddef>

// Every text the user sees, one entry each, by name (text/catalogue_zh_tw.inc). Front ends, pages
// and runs ask for a text by its name; none of them holds the words, and none reads them back to
// learn what state something is in.
enum class TextId : std::size_t {
#define VEK_TEXT(name, words) name,
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

inline constexpr std::size_t kTextCount = 0
#define VEK_TEXT(name, words) +1
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
    ;

// The languages the catalogue speaks. Traditional Chinese is the unit's own and the default.
enum class Language {
    TraditionalChinese,
    SimplifiedChinese,
    English,
};

// The language Text() answers in from now on. Chosen once at start-up, before any thread but the
// starting one runs; texts already shown stay as they are.
void SetLanguage(Language language);
Language CurrentLanguage();

// The words of a text as UTF-8 in the current language, for printf-style formats where the entry
// has conversions.
const char* Text(TextId id);
// The words in a given language (for tests and for what must not follow the choice).
const char* TextIn(Language language, TextId id);

// The entry's name as written in the catalogue (for tests and diagnostics, never shown).
const char* TextName(TextId id);
