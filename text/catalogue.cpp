#include "text/catalogue.h"

namespace {

constexpr const char* kWords[kTextCount] = {
#define VEK_TEXT(name, words) words,
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

constexpr const char* kNames[kTextCount] = {
#define VEK_TEXT(name, words) #name,
#include "text/catalogue_zh_tw.inc"
#undef VEK_TEXT
};

}  // namespace

const char* Text(TextId id)
{
    const auto index = static_cast<std::size_t>(id);
    return index < kTextCount ? kWords[index] : "";
}

const char* TextName(TextId id)
{
    const auto index = static_cast<std::size_t>(id);
    return index < kTextCount ? kNames[index] : "";
}
