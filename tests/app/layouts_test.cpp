// The window, its pages and dialogs in every language: no label, button, check box or group box is
// given less room than its words ask for, and with English chosen no Chinese character shows
// anywhere (page texts, tabs, boxes, status and progress lines) except the program's own name,
// through a whole update, failed updates and the maintenance pages.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/choose_folder.h"
#include "app/color_font_static.h"
#include "app/config_setting_dlg.h"
#include "app/device_config_dlg.h"
#include "app/usb_dlg.h"
#include "app/wait_dlg.h"
#include "app/wav_upload_dlg.h"
#include "maintenance/config_setting_model.h"
#include "sheet_fixture.h"
#include "text/catalogue.h"
#include "tests/support/language_cases.h"

namespace apptest {
namespace {

// The words a widget shows itself, if it is one that shows words.
bool ShownWords(const QWidget* widget, QString* words)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        *words = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        *words = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        *words = group->title();
    } else if (const auto* prompt = qobject_cast<const CColorFontStatic*>(widget)) {
        *words = prompt->Text();
    } else {
        return false;
    }
    return !words->isEmpty();
}

// "name \"words\" wants WxH, has WxH" for each shown widget with less room than its words need.
std::vector<std::string> CutWidgets(const QWidget& top)
{
    std::vector<std::string> cut;
    QList<const QWidget*> widgets = {&top};
    for (const QWidget* child : top.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        QString words;
        if (!widget->isVisible() || !ShownWords(widget, &words)) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        const QSize wanted = widget->sizeHint();
        const bool fits = label != nullptr && label->wordWrap()
            ? label->heightForWidth(widget->width()) <= widget->height()
            : wanted.width() <= widget->width() && wanted.height() <= widget->height();
        if (!fits) {
            cut.push_back(widget->objectName().toStdString() + " \"" + words.toStdString() + "\" wants " +
                          std::to_string(wanted.width()) + "x" + std::to_string(wanted.height()) + ", has " +
                          std::to_string(widget->width()) + "x" + std::to_string(widget->height()));
        }
    }
    return cut;
}

// Han characters, CJK punctuation and full-width forms.
bool HasChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
            (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

// The program's name stays as it is in every language; everything else must be free of Chinese.
QString WithoutProgramName(QString text)
{
    for (const TextId name : {TextId::ProductName, TextId::AboutWithoutVersion, TextId::TitleWithoutVersion}) {
        text.remove(QString::fromUtf8(Text(name)));
    }
    text.remove(QString::fromUtf8(CUploadDBDlg::kApplicationTitle));
    return text;
}

// Every text a window shows: window titles, tabs, labels, buttons, group boxes, edits, list items.
std::vector<QString> WindowTexts(const QWidget& top)
{
    std::vector<QString> texts = {top.windowTitle()};
    QList<const QWidget*> widgets = {&top};
    for (const QWidget* child : top.findChildren<QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        QString words;
        if (ShownWords(widget, &words)) {
            texts.push_back(words);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            texts.push_back(edit->text());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts.push_back(combo->itemText(i));
            }
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts.push_back(tabs->tabText(i));
            }
        }
    }
    return texts;
}

class LayoutsTest : public SheetTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        SetLanguage(GetParam().language);
        SheetTest::SetUp();
    }

    void TearDown() override
    {
        SetFolderChooser({});
        SheetTest::TearDown();
        SetLanguage(Language::TraditionalChinese);
    }

    void MakeAdvancedSheet()
    {
        MakeSheet(true);
        const auto record = [this](const QString& text, const QString& caption, bool yesNo) {
            m_boxes.push_back({text.toStdString(), caption.toStdString(), yesNo});
            return true;
        };
        m_sheet->ParamsPage()->Runs().SetMessageBoxFn(record);
        m_sheet->VoicePage()->Runs().SetMessageBoxFn(record);
        Page().SetMessageBoxFn(record);
        QObject::connect(Edit(Ctl::Status), &QLineEdit::textChanged,
                         [this](const QString& text) { m_seen.push_back(text); });
    }

    // Each page in turn, as the user sees it: nothing cut.
    void ExpectEveryPageFits()
    {
        QTabWidget& tabs = m_sheet->Tabs();
        for (int i = 0; i < tabs.count(); ++i) {
            tabs.setCurrentIndex(i);
            QTest::qWait(0);
            SCOPED_TRACE(tabs.tabText(i).toStdString());
            EXPECT_EQ(CutWidgets(*m_sheet), std::vector<std::string>());
        }
    }

    // In English: what the window shows now and what it showed on the way, boxes included.
    void ExpectNoChineseInEnglish(const QWidget& window)
    {
        if (GetParam().language != Language::English) {
            return;
        }
        std::vector<QString> texts = WindowTexts(window);
        texts.insert(texts.end(), m_seen.begin(), m_seen.end());
        for (const std::string& text : m_progressTexts) {
            texts.push_back(QString::fromStdString(text));
        }
        for (const ShownBox& box : m_boxes) {
            texts.push_back(QString::fromStdString(box.text));
            texts.push_back(QString::fromStdString(box.caption));
        }
        for (const QString& text : texts) {
            EXPECT_FALSE(HasChinese(WithoutProgramName(text))) << text.toStdString();
        }
    }

    std::vector<QString> m_seen;  // the update page's status line, each text it showed
};

TEST_P(LayoutsTest, EveryPageOfTheWindowFitsItsTexts)
{
    MakeAdvancedSheet();
    ExpectEveryPageFits();
    ExpectNoChineseInEnglish(*m_sheet);
}

TEST_P(LayoutsTest, TheDialogsFitTheirTexts)
{
    ConfigSettingModel model(std::nullopt, UnitText{}, false);
    CConfigSettingDlg settings(model);
    settings.show();
    QTest::qWait(0);
    EXPECT_EQ(CutWidgets(settings), std::vector<std::string>());
    ExpectNoChineseInEnglish(settings);

    CUSBDlg replug;
    replug.show();
    for (const ReplugPrompt prompt : {ReplugPrompt::Unplug, ReplugPrompt::PlugIn}) {
        replug.SetPrompt(prompt);
        QTest::qWait(0);
        EXPECT_EQ(CutWidgets(replug), std::vector<std::string>());
        ExpectNoChineseInEnglish(replug);
    }
    replug.CloseByOwner();

    CWaitDlg wait;
    wait.show();
    ExpectNoChineseInEnglish(wait);
    wait.CloseByOwner();
}

// A whole update, then updates that fail (not a database; a port that cannot be opened): every
// page still fits what it shows, and in English nothing it showed was Chinese.
TEST_P(LayoutsTest, AnUpdateAndFailedUpdatesShowTheirTextsWhole)
{
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    ListDeadPort("ttyACM3");
    MakeAdvancedSheet();
    Page().SetGivenDbFile(m_db);
    Button(Ctl::Update)->click();
    ASSERT_TRUE(WaitForBox());
    Page().WaitForRunsToEnd();
    ExpectEveryPageFits();

    const fs::path notDatabase = m_dir / "notes.bin";
    std::ofstream(notDatabase, std::ios::binary) << "%CDX and then more bytes than a header has in it.......";
    const std::pair<fs::path, const char*> failures[] = {{notDatabase, kUnitPort}, {m_db, "ttyACM3"}};
    for (const auto& [database, port] : failures) {
        const std::size_t boxes = m_boxes.size();
        m_sheet->Tabs().setCurrentWidget(&Page());
        Page().SetGivenDbFile(database);
        Combo()->setCurrentText(port);
        Button(Ctl::Update)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_boxes.size() > boxes; }, kRunTimeoutMs));
        Page().WaitForRunsToEnd();
    }
    ASSERT_EQ(m_boxes.size(), 3u);
    ExpectEveryPageFits();
    ExpectNoChineseInEnglish(*m_sheet);
}

// The parameter page with what it read from the unit, and the voice page after an upload.
TEST_P(LayoutsTest, TheMaintenancePagesShowTheirTextsWhole)
{
    StartUnit();
    MakeAdvancedSheet();
    m_sheet->Tabs().setCurrentWidget(m_sheet->ParamsPage());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const auto* edit = qobject_cast<QLineEdit*>(m_sheet->ParamsPage()->Control(ParamsCtl::MainFirmware));
            return !m_sheet->Busy() && edit != nullptr && !edit->text().isEmpty();
        },
        kRunTimeoutMs));

    const fs::path folder = m_dir / "voice";
    fs::create_directories(folder);
    std::ofstream(folder / "0001.bin", std::ios::binary) << std::string(10000, 'a');
    SetFolderChooser([&folder](QWidget*, const QString&) { return QString::fromStdString(folder.string()); });
    m_sheet->Tabs().setCurrentWidget(m_sheet->VoicePage());
    qobject_cast<QAbstractButton*>(m_sheet->VoicePage()->Control(VoiceCtl::Browse))->click();
    qobject_cast<QAbstractButton*>(m_sheet->VoicePage()->Control(VoiceCtl::Upload))->click();
    ASSERT_TRUE(WaitForBox());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_sheet->Busy(); }, kRunTimeoutMs));
    ExpectEveryPageFits();
    ExpectNoChineseInEnglish(*m_sheet);
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutsTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

}  // namespace
}  // namespace apptest
