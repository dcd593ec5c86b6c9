/*
 * Checks how the start-up language is chosen: EarlyOptionValue finds the language option in the
 * raw argument vector, and SetStartUpLanguage applies that value over the UI Language entry of
 * VekConfig.ini in a given folder, returning an error text when the value names no known language.
 * The fixture writes that file into a fresh temporary folder and sets Traditional Chinese again
 * after each test, because the current language would otherwise carry over into later tests.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/start_up_language.h"
#include "support/temp_dir.h"
#include "text/catalogue.h"

namespace {

std::optional<std::string> ValueIn(std::vector<const char*> words)
{
    // Puts a program name first, so the vector has the shape of a real argv.
    words.insert(words.begin(), "vekutil");
    return EarlyOptionValue(static_cast<int>(words.size()), words.data(), kLanguageOption);
}

TEST(StartUpLanguage, FindsTheOptionBeforeTheCommandLineIsParsed)
{
    EXPECT_EQ(ValueIn({"--lang", "en", "ports"}), "en");
    EXPECT_EQ(ValueIn({"ports", "--lang=zh_CN"}), "zh_CN");
    EXPECT_EQ(ValueIn({"--lang", "en", "--lang", "zh_TW"}), "zh_TW") << "the last one counts";
    EXPECT_EQ(ValueIn({"ports", "--lang"}), "") << "no value: one that names no language";
    EXPECT_EQ(ValueIn({"--lang="}), "");
    EXPECT_EQ(ValueIn({"ports"}), std::nullopt);
    EXPECT_EQ(ValueIn({"--language", "en", "--langx=en"}), std::nullopt);
    EXPECT_EQ(ValueIn({"send", "--", "--lang", "en"}), std::nullopt) << "after --: arguments";
    EXPECT_EQ(ValueIn({"--work-dir", "--lang"}), "") << "taken as the option: the parser refuses the rest";
}

class StartUpLanguageWithSettings : public ::testing::Test {
protected:
    void TearDown() override { SetLanguage(Language::TraditionalChinese); }
    void WriteSetting(const std::string& value)
    {
        // Puts the [UI] Language entry after another section, so the setting is not in the file's
        // first section.
        std::ofstream(m_dir / "VekConfig.ini") << "[Comm. Port]\nPortNumber=COM3\n[UI]\nLanguage=" << value << "\n";
    }
    TempDir m_dir;
};

TEST_F(StartUpLanguageWithSettings, TheOptionOutranksTheSettingWhichOutranksTheSystem)
{
    WriteSetting("zh_CN");
    // With no option, the setting's zh_CN decides the language and nothing is refused.
    EXPECT_EQ(SetStartUpLanguage(std::nullopt, m_dir.Path()), std::nullopt);
    EXPECT_EQ(CurrentLanguage(), Language::SimplifiedChinese);
    EXPECT_EQ(SetStartUpLanguage(std::string("en"), m_dir.Path()), std::nullopt);
    EXPECT_EQ(CurrentLanguage(), Language::English);
}

TEST_F(StartUpLanguageWithSettings, AnOptionThatNamesNoLanguageIsRefusedInTheLanguageOtherwiseChosen)
{
    WriteSetting("en");
    const std::optional<std::string> error = SetStartUpLanguage(std::string("fr"), m_dir.Path());
    ASSERT_TRUE(error);
    // The setting chose English, so the refusal is worded in English and the language stays
    // English.
    EXPECT_EQ(*error, "--lang: unknown language \"fr\" (use zh_TW, zh_CN or en)");
    EXPECT_EQ(CurrentLanguage(), Language::English);
}

}  // namespace
