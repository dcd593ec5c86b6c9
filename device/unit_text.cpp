#include "device/unit_text.h"

#include <utility>

// Decodes before the bytes are moved, so both halves stay complete.
UnitText UnitTextOf(std::string bytes)
{
    std::string text = DecodeUnitText(bytes);
    return {std::move(bytes), std::move(text)};
}
