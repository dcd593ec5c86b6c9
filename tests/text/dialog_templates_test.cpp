#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "text/catalogue.h"

// The Win32 program's dialog templates keep their texts (app_win32/dialogs.rc): each must be the
// words of a catalogue entry, so that a text changed in one place and not the other shows here.
namespace {

struct TemplateText {
    int line = 0;
    std::string words;
};

// The first quoted text of each statement that shows one: captions, controls, the string table.
// Fonts, includes and comments carry none the user reads.
std::vector<TemplateText> TemplateTexts(const std::string& path)
{
    std::ifstream in(path);
    std::vector<TemplateText> texts;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 2, "//") == 0 || line[start] == '#' ||
            line.compare(start, 4, "FONT") == 0) {
            continue;
        }
        const std::size_t open = line.find('"');
        if (open == std::string::npos) {
            continue;
        }
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string::npos) {
            ADD_FAILURE() << path << ":" << number << ": unclosed text";
            continue;
        }
        const std::string words = line.substr(open + 1, close - open - 1);
        if (!words.empty()) {
            texts.push_back({number, words});
        }
    }
    return texts;
}

TEST(DialogTemplates, EveryTextIsTheWordsOfACatalogueEntry)
{
    std::set<std::string> catalogue;
    for (std::size_t i = 0; i < kTextCount; ++i) {
        catalogue.insert(Text(static_cast<TextId>(i)));
    }
    const std::vector<TemplateText> texts = TemplateTexts(VEK_DIALOG_TEMPLATES);
    ASSERT_GT(texts.size(), 50u) << "the templates were read";
    for (const TemplateText& text : texts) {
        EXPECT_TRUE(catalogue.count(text.words) == 1)
            << "dialogs.rc:" << text.line << ": \"" << text.words << "\" is in no catalogue entry";
    }
}

TEST(DialogTemplates, TheStringTableAndThePageCaptionsAreTheirEntriesWords)
{
    // Texts the program sets itself as well as the templates: the same bytes both ways.
    const std::vector<TemplateText> texts = TemplateTexts(VEK_DIALOG_TEMPLATES);
    std::set<std::string> words;
    for (const TemplateText& text : texts) {
        words.insert(text.words);
    }
    for (const TextId id : {TextId::UpdateCaption, TextId::DbCheckCaption, TextId::UpdatePageTitle,
                            TextId::AboutPageTitle, TextId::WaitCaption, TextId::ReplugHint,
                            TextId::DeviceConfigCaption, TextId::ConfigSettingCaption, TextId::VoiceUploadCaption}) {
        EXPECT_EQ(words.count(Text(id)), 1u) << TextName(id);
    }
}

}  // namespace
