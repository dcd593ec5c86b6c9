#include "text/catalogue.h"

#include <atomic>

namespace {

constexpr const char* kTraditionalChinese[kTextCount] = {
#define VEK_TEXT(name, words) words,
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

constexpr const char* kNames[kTextCount] = {
#define VEK_TEXT(name, words) #name,
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

// The program's name is the same in every language: it is the name the units are sold under.
constexpr bool SameInEveryLanguage(TextId id)
{
    return id == TextId::ProductName;
}

// Whether two printf formats have the same conversions, flags and widths in the same order.
constexpr bool SameConversions(const char* a, const char* b)
{
    for (;;) {
        while (*a != '\0' && *a != '%') {
            ++a;
        }
        while (*b != '\0' && *b != '%') {
            ++b;
        }
        if (*a == '\0' || *b == '\0') {
            return *a == *b;
        }
        // The flags, the width and the conversion character.
        do {
            ++a;
            ++b;
            if (*a != *b) {
                return false;
            }
        } while (*a != '\0' && (*a == '-' || (*a >= '0' && *a <= '9')));
        if (*a == '\0') {
            return true;
        }
        ++a;
        ++b;
    }
}

// The entries of the other languages, each found by its name: an entry a language lacks is an
// incomplete type, one it has twice is a redefinition, and one the catalogue does not know names
// no TextId, so all three fail to compile.
template <Language language, TextId id>
struct Entry;

#define VEK_TEXT(name, words)                        \
    template <>                                      \
    struct Entry<Language::English, TextId::name> {  \
        static constexpr const char* kWords = words; \
    };
#include "text/catalogue_en.inc"
#undef VEK_TEXT

// Converted from the Traditional-Chinese catalogue at build time (text/CMakeLists.txt).
#define VEK_TEXT(name, words)                                 \
    template <>                                               \
    struct Entry<Language::SimplifiedChinese, TextId::name> { \
        static constexpr const char* kWords = words;          \
    };
#include "text/catalogue_zh_cn.inc"
#undef VEK_TEXT

template <Language language, TextId id>
constexpr const char* WordsIn()
{
    if constexpr (SameInEveryLanguage(id)) {
        return kTraditionalChinese[static_cast<std::size_t>(id)];
    } else {
        constexpr const char* words = Entry<language, id>::kWords;
        static_assert(words[0] != '\0', "an entry without words");
        static_assert(SameConversions(words, kTraditionalChinese[static_cast<std::size_t>(id)]),
                      "an entry whose printf conversions differ from the Traditional-Chinese one");
        return words;
    }
}

constexpr const char* kEnglish[kTextCount] = {
#define VEK_TEXT(name, words) WordsIn<Language::English, TextId::name>(),
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

constexpr const char* kSimplifiedChinese[kTextCount] = {
#define VEK_TEXT(name, words) WordsIn<Language::SimplifiedChinese, TextId::name>(),
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

// Set before other threads start; atomic so that a late reader never sees a torn value.
std::atomic<Language> g_language{Language::TraditionalChinese};

const char* const* WordsOf(Language language)
{
    switch (language) {
    case Language::TraditionalChinese:
        return kTraditionalChinese;
    case Language::SimplifiedChinese:
        return kSimplifiedChinese;
    case Language::English:
        return kEnglish;
    }
    return kTraditionalChinese;
}

}  // namespace

void SetLanguage(Language language)
{
    g_language.store(language, std::memory_order_relaxed);
}

Language CurrentLanguage()
{
    return g_language.load(std::memory_order_relaxed);
}

const char* TextIn(Language language, TextId id)
{
    const auto index = static_cast<std::size_t>(id);
    return index < kTextCount ? WordsOf(language)[index] : "";
}

const char* Text(TextId id)
{
    return TextIn(CurrentLanguage(), id);
}

const char* TextName(TextId id)
{
    const auto index = static_cast<std::size_t>(id);
    return index < kTextCount ? kNames[index] : "";
}
