#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_win32/dialog_texts.h"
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

// Each template's caption and the words of its controls by control name, as dialogs.rc spells them.
struct TemplateDialog {
    std::string caption;
    std::map<std::string, std::string> controls;
};

std::map<std::string, TemplateDialog> TemplateDialogs(const std::string& path)
{
    static const std::regex begin(R"re(^(IDD_\w+)\s+DIALOGEX\b)re");
    static const std::regex caption(R"re(^\s*CAPTION\s+"([^"]*)")re");
    // A control with words: "words", ID, ...  (CONTROL statements name their id the same way).
    static const std::regex control(R"re("([^"]*)",\s*(ID\w+)\s*,)re");
    std::map<std::string, TemplateDialog> dialogs;
    std::ifstream in(path);
    std::string line;
    TemplateDialog* current = nullptr;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, begin)) {
            current = &dialogs[match[1]];
        } else if (current != nullptr && std::regex_search(line, match, caption)) {
            current->caption = match[1];
        } else if (current != nullptr && std::regex_search(line, match, control) && !match[1].str().empty()) {
            current->controls[match[2]] = match[1];
        } else if (line.rfind("END", 0) == 0) {
            current = nullptr;
        }
    }
    return dialogs;
}

// The program puts each dialog's words in the chosen language from its table; the table must name
// every text the template shows, with the entry whose Traditional-Chinese words the template holds,
// or a text would stay Chinese in English, or a control would show another entry's words.
TEST(DialogTemplates, EachDialogsTextTableCoversItsTemplateWithTheSameEntries)
{
    const std::map<std::string, TemplateDialog> dialogs = TemplateDialogs(VEK_DIALOG_TEMPLATES);
    ASSERT_EQ(dialogs.size(), std::size(kDialogTexts)) << "every template has its table";
    for (const DialogTexts& table : kDialogTexts) {
        SCOPED_TRACE(table.dialogName);
        const auto found = dialogs.find(table.dialogName);
        ASSERT_NE(found, dialogs.end());
        const TemplateDialog& dialog = found->second;
        EXPECT_EQ(dialog.caption.empty(), !table.hasCaption);
        if (table.hasCaption) {
            EXPECT_EQ(dialog.caption, TextIn(Language::TraditionalChinese, table.caption));
        }
        std::map<std::string, std::string> listed;
        for (const ControlText& control : table.controls) {
            listed[control.controlName] = TextIn(Language::TraditionalChinese, control.text);
        }
        EXPECT_EQ(listed, dialog.controls);
    }
}

TEST(DialogTemplates, AControlIdIsListedOnceInItsDialogsTable)
{
    for (const DialogTexts& table : kDialogTexts) {
        std::set<int> ids;
        for (const ControlText& control : table.controls) {
            EXPECT_TRUE(ids.insert(control.control).second) << table.dialogName << " " << control.controlName;
        }
    }
}

}  // namespace
