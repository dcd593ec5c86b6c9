#pragma once
#include <optional>
#include <string>
#include <string_view>

// The unit keeps its texts (firmware versions, the identification code) as 8-bit text in the code
// page of the Traditional-Chinese PCs it was made for, code page 950 (Big5): on Windows the ANSI code
// page, elsewhere code page 950 itself. These convert between the unit's bytes and the program's
// UTF-8, the same way for every front end.

// A text of the unit's: its own bytes, and the same as the program shows it. Left as shown, the text
// goes back to the unit as its own bytes, even where they are no characters of the code page.
struct UnitText {
    std::string bytes;
    std::string text;  // UTF-8

    bool operator==(const UnitText&) const = default;
};

UnitText UnitTextOf(std::string bytes);

// The unit's bytes as UTF-8, character by character; a byte that begins no character of the code
// page shows as U+FFFD and the conversion goes on after it.
std::string DecodeUnitText(std::string_view bytes);

// UTF-8 text in the unit's code page. Nothing when the text is no valid UTF-8 or holds a character
// the code page lacks: no look-alike or '?' may stand in for it.
std::optional<std::string> EncodeUnitText(std::string_view utf8);
