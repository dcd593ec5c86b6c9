// The unit's texts in its code page (950, Big5) and back: the same on every platform, so that the
// desktop programs and the command line show and send the same bytes. Under wine the ANSI code page
// of the test prefix is 950.
#include <gtest/gtest.h>

#include "device/unit_text.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(UnitText, TheUnitsBytesReadAsCodePage950)
{
    const DecodeCase cases[] = {
        {"ascii", "VK5A0012345", "VK5A0012345"},
        {"Big5",
         "\xA5\x78\xA5\x5F"
         "01",
         "台北01"},
        {"19 bytes of Big5",
         "\xA5\x78\xA5\x5F\xA5\xAB\xAB\x48\xB8\x71\xB0\xCF\xB4\xFA\xB3\x74\xB7\xD3"
         "1",
         "台北市信義區測速照1"},
        {"a second byte outside the code page",
         "\xA1\x30"
         "AB",
         "\xEF\xBF\xBD"
         "0AB"},
        {"a first byte at the end", "AB\xA4", "AB\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeUnitText(c.bytes), c.text);
        const UnitText text = UnitTextOf(c.bytes);
        EXPECT_EQ(text.bytes, c.bytes);
        EXPECT_EQ(text.text, c.text);
    }
}

TEST(UnitText, TextGoesBackInCodePage950OrNotAtAll)
{
    EXPECT_EQ(EncodeUnitText("VK5A0012345"), "VK5A0012345");
    EXPECT_EQ(EncodeUnitText("台北01"),
              "\xA5\x78\xA5\x5F"
              "01");
    EXPECT_EQ(EncodeUnitText(""), "");
    // No '?' and no look-alike stands in for a character the code page lacks.
    for (const char* text : {"台北☃", "車😀", "Ä", "\xEF\xBF\xBD", "bad \xFF utf-8"}) {
        EXPECT_FALSE(EncodeUnitText(text).has_value()) << text;
    }
}

}  // namespace
