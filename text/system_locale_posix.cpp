#include <cstdlib>

#include "text/system_locale.h"

std::string SystemLocaleName()
{
    // The order in which the C library itself decides the language of messages.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}
