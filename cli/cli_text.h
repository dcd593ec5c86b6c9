#pragma once
#include <cstdio>
#include <string>

#include "text/catalogue.h"

// A catalogue text in the chosen language with its printf conversions filled: the words of every
// line vekutil prints come from the catalogue, only "vekutil: " and the line breaks from here.
template <typename... Args>
std::string Filled(TextId id, Args... args)
{
    const char* format = Text(id);
    if constexpr (sizeof...(Args) == 0) {
        return format;
    } else {
        const int length = std::snprintf(nullptr, 0, format, args...);
        if (length <= 0) {
            return {};
        }
        std::string text(static_cast<std::size_t>(length), '\0');
        std::snprintf(text.data(), text.size() + 1, format, args...);
        return text;
    }
}

// "vekutil: " and the filled text, on a line of its own on stderr.
template <typename... Args>
void Complain(TextId id, Args... args)
{
    std::fprintf(stderr, "vekutil: %s\n", Filled(id, args...).c_str());
}
