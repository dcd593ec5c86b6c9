#pragma once
#include <string>
#include <string_view>

// Text that another party chose (the unit's replies and the texts it reports: firmware versions,
// device id, file names), made safe to print on a terminal or into a log. A control character
// printed as it is would move the cursor, rewrite lines already shown, retitle or reprogram the
// terminal; each is shown as <XX> (its value in hexadecimal) instead, the form the link's trace has
// always used.
//
// Escaped: C0 (0x00-0x1F), DEL (0x7F), C1 (U+0080-U+009F) and every byte that is not part of a
// well-formed UTF-8 sequence (a terminal in an 8-bit mode takes 0x9B for CSI). Everything else,
// Chinese text included, is kept.
enum class NonAsciiBytes {
    DecodedText,  // the text is UTF-8: well-formed characters outside C1 are kept
    RawBytes,  // bytes as the link carried them (not yet decoded): every byte above 0x7E is escaped
};
std::string EscapeControlCharacters(std::string_view text, NonAsciiBytes nonAscii = NonAsciiBytes::DecodedText);

// A message of several lines (the program's own line breaks between texts that may hold the
// unit's): each line escaped as above, the line feeds between them kept.
std::string EscapeControlCharactersByLine(std::string_view text);
