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

// The words of a text as UTF-8, for printf-style formats where the entry has conversions.
const char* Text(TextId id);

// The entry's name as written in the catalogue (for tests and diagnostics, never shown).
const char* TextName(TextId id);
