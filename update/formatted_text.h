#pragma once
#include <cstdio>
#include <string>

// A catalogue text with two "%s" filled in (a file and the reason, for example).
inline std::string FormattedText(const char* format, const std::string& first, const std::string& second)
{
    const int size = std::snprintf(nullptr, 0, format, first.c_str(), second.c_str());
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, first.c_str(), second.c_str());
    return text;
}
