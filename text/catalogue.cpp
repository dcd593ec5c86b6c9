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

// Set before other threads start; atomic so that a late reader never sees a torn value.
std::atomic<Language> g_language{Language::TraditionalChinese};

const char* const* WordsOf(Language language)
{
    switch (language) {
    case Language::TraditionalChinese:
    case Language::SimplifiedChinese:
    case Language::English:
        break;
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
