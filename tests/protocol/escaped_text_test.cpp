// Texts from the unit on a terminal: control characters shown as <XX>, everything else kept.
#include <gtest/gtest.h>

#include <string>

#include "protocol/escaped_text.h"

namespace {

using namespace std::string_literals;

// One row: a label printed when the row fails, the input bytes, and the text expected back.
struct EscapeCase {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(EscapeControlCharacters, DecodedTextKeepsCharactersAndEscapesEveryControl)
{
    // Valid UTF-8 is kept whole, while C0 controls, DEL and C1 controls written as two-byte
    // characters show as <XX> of their code. Bytes that do not form valid UTF-8 (overlong,
    // surrogate, too high, cut short, stray) are each shown as their own byte. The NUL row uses a
    // std::string literal so the embedded '\0' is not taken as the end of the text.
    const EscapeCase cases[] = {
        {"plain firmware version", "2.4.1", "2.4.1"},
        {"Chinese device id", "台北01", "台北01"},
        {"four-byte character", "\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},
        {"clear screen and home", "\x1b[2J\x1b[H1.0", "<1B>[2J<1B>[H1.0"},
        {"window title (OSC)", "\x1b]0;owned\x07", "<1B>]0;owned<07>"},
        {"carriage return overwrites the line", "1.0\rsafe", "1.0<0D>safe"},
        {"line feed, tab, NUL", "a\nb\tc"s + '\0' + "d", "a<0A>b<09>c<00>d"},
        {"DEL", "x\x7fy", "x<7F>y"},
        {"C1 CSI as a character",
         "\xC2\x9B"
         "31m",
         "<9B>31m"},
        {"C1 NEL and the last C1", "\xC2\x85\xC2\x9F", "<85><9F>"},
        {"first character after C1 is kept", "\xC2\xA0", "\xC2\xA0"},
        {"raw 8-bit CSI byte",
         "\x9B"
         "31m",
         "<9B>31m"},
        {"Big5 bytes that are not UTF-8", "\xA5\x78\xA5\x5F", "<A5>x<A5>_"},
        {"sequence cut short at the end", "ab\xE5\x8F", "ab<E5><8F>"},
        {"overlong ESC", "\xC0\x9B", "<C0><9B>"},
        {"overlong three-byte form", "\xE0\x80\x9B", "<E0><80><9B>"},
        {"surrogate", "\xED\xA0\x80", "<ED><A0><80>"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "<F4><90><80><80>"},
        {"continuation byte alone", "\x80", "<80>"},
        {"lead byte followed by ASCII",
         "\xE5"
         "ab",
         "<E5>ab"},
        {"empty", "", ""},
    };
    for (const EscapeCase& c : cases) {
        // Streams the row's label into the failure message, so a failing row is named.
        EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.what;
    }
}

TEST(EscapeControlCharacters, RawBytesOfTheLinkShowEveryByteAboveAsciiInHex)
{
    // In RawBytes mode every byte from 0x80 up is escaped on its own, even inside valid UTF-8, so
    // the three-byte "台" becomes three escapes. Printable ASCII is kept.
    EXPECT_EQ(EscapeControlCharacters("$LOG108,4,\x07\xE7\x0D\x0A*1F", NonAsciiBytes::RawBytes),
              "$LOG108,4,<07><E7><0D><0A>*1F");
    EXPECT_EQ(EscapeControlCharacters("台", NonAsciiBytes::RawBytes), "<E5><8F><B0>");
    EXPECT_EQ(EscapeControlCharacters("$PROY109*2C", NonAsciiBytes::RawBytes), "$PROY109*2C");
}

// A message of the program's own lines, one of which holds what the unit reported: the line breaks
// stay, everything inside a line is escaped.
TEST(EscapeControlCharacters, AMessageKeepsItsLinesAndEscapesWithinThem)
{
    // Only '\n' separates lines. The '\r' in front of it is escaped to <0D>, while the '\n' itself
    // stays.
    EXPECT_EQ(EscapeControlCharactersByLine("first\nid \x1b[2J\r\nlast"), "first\nid <1B>[2J<0D>\nlast");
    // A lone line break and a text without breaks come back unchanged.
    EXPECT_EQ(EscapeControlCharactersByLine("\n"), "\n");
    EXPECT_EQ(EscapeControlCharactersByLine("one line"), "one line");
}

}  // namespace
