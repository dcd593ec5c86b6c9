#pragma once
#include <cstdio>

#include "text/filled_text.h"

// The words of every line vekutil prints come from the catalogue (text/filled_text.h), only
// "vekutil: " and the line breaks from here.

// "vekutil: " and the filled text, on a line of its own on stderr.
template <typename... Args>
void Complain(TextId id, Args... args)
{
    std::fprintf(stderr, "vekutil: %s\n", Filled(id, args...).c_str());
}
