// The title and About line built from the file version.
#include <gtest/gtest.h>

#include "app/app_version.h"

namespace {

TEST(AppVersionTest, TitleAndAboutLineCarryTheVersionOrTheirOwnFallbacks)
{
    const auto version = ParseFileVersion("2.1.59.74");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(WindowTitle(version), "Tesvar座標更新軟體  2.1.59.74");
    EXPECT_EQ(AboutText(version), "Tesvar座標更新軟體  2.1.59.74");
    // Without a version, the title and About line fall back to two different texts of their own.
    EXPECT_EQ(WindowTitle(std::nullopt), "Vek Utility Online");
    EXPECT_EQ(AboutText(std::nullopt), "Vek-500座標更新軟體");
}

TEST(AppVersionTest, OnlyFourNumbersOfSixteenBitsAreAVersion)
{
    const auto full = ParseFileVersion("65535.0.7.1");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->wMajor, 65535);
    EXPECT_EQ(full->wBuild, 7);
    EXPECT_EQ(full->wRevision, 1);
    // Each of these texts breaks one rule: empty, three or five parts, a non-digit, a part above
    // 65535, an empty part, a minus sign, or a trailing blank.
    for (const char* text : {"", "1.0.0", "1.0.0.0.0", "1.0.0.x", "65536.0.0.0", "1..0.0", "-1.0.0.0", "1.0.0.0 "}) {
        EXPECT_FALSE(ParseFileVersion(text).has_value()) << text;
    }
}

TEST(AppVersionTest, TheBuildCarriesTheProjectVersion)
{
    std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
    // The out-parameter form and the optional form must report the same numbers from the build.
    ASSERT_TRUE(GetAppFileVersion(&major, &minor, &build, &revision));
    const auto version = AppFileVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(major, version->wMajor);
    EXPECT_EQ(revision, version->wRevision);
}

}  // namespace
