// The maintenance pages of the window in advanced mode, driven as the user drives them, against the
// simulated unit; and their absence otherwise.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <fstream>

#include "app/choose_folder.h"
#include "app/config_setting_dlg.h"
#include "app/device_config_dlg.h"
#include "app/wav_upload_dlg.h"
#include "device/serial_comm.h"
#include "text/catalogue.h"
#include "maintenance/param_texts.h"
#include "sheet_fixture.h"

namespace apptest {
namespace {

// Fixture for the maintenance pages. Params() and Voice() dereference the sheet's page pointers
// without a check, and those pointers are null unless MakeSheet(true) ran, so MakeAdvancedSheet
// must come first.
class MaintenancePagesTest : public SheetTest {
protected:
    void TearDown() override
    {
        // Clearing the chooser matters because the chooser installed in the voice test captures a
        // local folder path by reference; left in place, a later test could call it after that
        // local is gone.
        SetFolderChooser({});
        SheetTest::TearDown();
    }

    // The window in advanced mode; every page's message boxes are recorded and answered with
    // `answer`.
    void MakeAdvancedSheet()
    {
        MakeSheet(true);
        // One recorder serves the parameter runs, the voice runs and the update page, so m_boxes
        // lists every page's boxes in the order they were shown. Yes/no boxes get m_answer; plain
        // boxes always get true.
        const auto record = [this](const QString& text, const QString& caption, bool yesNo) {
            m_boxes.push_back({text.toStdString(), caption.toStdString(), yesNo});
            return yesNo ? m_answer : true;
        };
        Params().Runs().SetMessageBoxFn(record);
        Voice().Runs().SetMessageBoxFn(record);
        Page().SetMessageBoxFn(record);
    }

    CDeviceConfigDlg& Params() { return *m_sheet->ParamsPage(); }
    CWavUploadDlg& Voice() { return *m_sheet->VoicePage(); }
    // qobject_cast yields null for a control that is not a QLineEdit, and the result is used
    // directly, so id must name a line edit.
    QString ParamsText(ParamsCtl id) { return qobject_cast<QLineEdit*>(Params().Control(id))->text(); }
    QAbstractButton* VoiceButton(VoiceCtl id) { return qobject_cast<QAbstractButton*>(Voice().Control(id)); }
    QProgressBar* VoiceBar(VoiceCtl id) { return qobject_cast<QProgressBar*>(Voice().Control(id)); }

    bool WaitForIdle()
    {
        // qWaitFor keeps processing events while it polls, so queued device work can finish; it
        // gives false after kRunTimeoutMs.
        return QTest::qWaitFor([this] { return !m_sheet->Busy(); }, kRunTimeoutMs);
    }

    // Setting this to false before a click declines the next yes/no question, as
    // TheFormatIsAskedForFirst does.
    bool m_answer = true;
};

TEST_F(MaintenancePagesTest, AdvancedModeAddsBothPagesWithTheirControls)
{
    StartUnit();
    MakeAdvancedSheet();
    QTabWidget& tabs = m_sheet->Tabs();
    // The order is the update page, the parameter page, the voice page, then the about page.
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(tabs.tabText(0), CUploadDBDlg::kCaption);
    EXPECT_EQ(tabs.tabText(1), "裝置參數查詢及設定");
    EXPECT_EQ(tabs.tabText(2), "語音檔上傳");
    EXPECT_EQ(tabs.tabText(3), "關於");

    // Each entry of kParamsFields must have a read-only line edit visible on the page. The label
    // is streamed so a failure names the field.
    for (const ParamsField& field : kParamsFields) {
        auto* edit = qobject_cast<QLineEdit*>(Params().Control(field.id));
        ASSERT_NE(edit, nullptr) << TextName(field.label);
        EXPECT_TRUE(edit->isReadOnly()) << TextName(field.label);
        EXPECT_TRUE(edit->isVisibleTo(&Params())) << TextName(field.label);
    }
    EXPECT_EQ(qobject_cast<QAbstractButton*>(Params().Control(ParamsCtl::Set))->text(), "設定");
    EXPECT_EQ(qobject_cast<QAbstractButton*>(Params().Control(ParamsCtl::Query))->text(), "查詢");
    // The label must exist on the page but stay hidden.
    auto* note = Params().findChild<QLabel*>("ctl1058");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(&Params()));

    EXPECT_EQ(VoiceButton(VoiceCtl::Browse)->text(), "...");
    EXPECT_EQ(VoiceButton(VoiceCtl::Upload)->text(), "語音檔上傳");
    EXPECT_EQ(VoiceButton(VoiceCtl::Format)->text(), "格式化 flash　");
    // Both bars count in percent, from 0 to 100.
    for (VoiceCtl bar : {VoiceCtl::FileProgress, VoiceCtl::FilesProgress}) {
        EXPECT_EQ(VoiceBar(bar)->maximum(), 100);
    }
    auto* voiceDir = Page().findChild<QPushButton*>("ctl1119");
    ASSERT_NE(voiceDir, nullptr);
    EXPECT_TRUE(voiceDir->isVisibleTo(m_sheet.get()));
}

TEST_F(MaintenancePagesTest, WithoutAdvancedModeThereAreNoMaintenancePages)
{
    StartUnit();
    MakeSheet(false);
    EXPECT_EQ(m_sheet->Tabs().count(), 2);
    EXPECT_EQ(m_sheet->ParamsPage(), nullptr);
    EXPECT_EQ(m_sheet->VoicePage(), nullptr);
    EXPECT_EQ(m_sheet->findChild<QWidget*>("deviceConfigPage"), nullptr);
    EXPECT_EQ(m_sheet->findChild<QWidget*>("wavUploadPage"), nullptr);
    // The button still exists without advanced mode, only hidden; findChild's result is
    // dereferenced unchecked.
    EXPECT_FALSE(Page().findChild<QPushButton*>("ctl1119")->isVisibleTo(m_sheet.get()));
}

// Shown, the page reads the unit; meanwhile the whole window is locked, as for any device run.
TEST_F(MaintenancePagesTest, ShowingTheParameterPageReadsTheUnitUnderTheWindowsLock)
{
    StartUnit();
    MakeAdvancedSheet();
    m_sheet->Tabs().setCurrentWidget(&Params());
    // The update button turning disabled is the sign that the run has taken the window's lock.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Button(Ctl::Update)->isEnabled(); }, kRunTimeoutMs));
    EXPECT_TRUE(m_sheet->Busy());
    EXPECT_FALSE(VoiceButton(VoiceCtl::Format)->isEnabled());
    // While busy, the window drops its close button and refuses close().
    EXPECT_FALSE(m_sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(m_sheet->close());

    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(ParamsText(ParamsCtl::MainFirmware), "2.4.1");
    EXPECT_EQ(ParamsText(ParamsCtl::SecondFirmware), "2.0.1");
    EXPECT_EQ(ParamsText(ParamsCtl::UtcOffset), "8");
    EXPECT_EQ(ParamsText(ParamsCtl::CameraSpeedLimit), "100");
    EXPECT_EQ(ParamsText(ParamsCtl::DbVersion), "202312010042");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Button(Ctl::Update)->isEnabled());
    EXPECT_TRUE(VoiceButton(VoiceCtl::Format)->isEnabled());
    EXPECT_TRUE(Params().Control(ParamsCtl::Set)->isEnabled());
    EXPECT_TRUE(m_sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The serial port is closed again once the read ends.
    EXPECT_FALSE(m_sheet->Serial()->IsOpen());
}

TEST_F(MaintenancePagesTest, ASetThroughTheDialogIsFollowedByAnUpdateOnTheUpdatePage)
{
    StartUnit();
    MakeAdvancedSheet();
    // A given database file lets the update that follows the set send something without a
    // download.
    Page().SetGivenDbFile(m_db);
    m_sheet->Tabs().setCurrentWidget(&Params());
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(ParamsText(ParamsCtl::UtcOffset), "8");

    // The user picks UTC -8 and a camera limit of 120 in the dialog and presses OK.
    Params().SetSettingDialogFn([](ConfigSettingModel& model) {
        CConfigSettingDlg dialog(model);
        dialog.Box(SettingBox::Utc)->setCurrentText("-8");
        dialog.Box(SettingBox::CameraSpeedLimit)->setCurrentText("120");
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    });
    qobject_cast<QAbstractButton*>(Params().Control(ParamsCtl::Set))->click();
    // Two boxes are expected, the set notice and then the update result; the waits that follow let
    // both runs finish.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_boxes.size() >= 2; }, kRunTimeoutMs));
    Page().WaitForRunsToEnd();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(m_boxes,
              (std::vector<ShownBox>{{Text(TextId::ParamsSet), CUploadDBDlg::kApplicationTitle, false},
                                     {Text(TextId::UpdateSucceeded), CUploadDBDlg::kApplicationTitle, false}}));
    EXPECT_EQ(m_sheet->Tabs().currentWidget(), &Page());
    // -8 hours is stored in half hours: -8 × 2 = -16.
    EXPECT_EQ(m_sim->Config().params.utcOffsetHalfHours, -16);
    EXPECT_EQ(m_sim->Config().params.cameraSpeedLimit, 120);
    EXPECT_EQ(m_sim->Config().params.amSpeedLimit, 60) << "what was not chosen stays";
    // The update that followed the set sent all three database files in order.
    EXPECT_EQ(m_sim->FilesReceived(), (std::vector<std::uint16_t>{0xFF00, 0xFF01, 0xFF02}));
    EXPECT_FALSE(m_sheet->State().startOnShow);
}

TEST_F(MaintenancePagesTest, VoiceUploadFromTheChosenFolderMovesBothBars)
{
    StartUnit();
    MakeAdvancedSheet();
    const fs::path folder = m_dir / "voice";
    fs::create_directories(folder);
    // A 10000-byte file spans more than one chunk, so the file bar stops midway; the 20-byte file
    // fits in one.
    std::ofstream(folder / "0001.bin", std::ios::binary) << std::string(10000, 'a');
    std::ofstream(folder / "0002.bin", std::ios::binary) << std::string(20, 'b');
    SetFolderChooser([&folder](QWidget*, const QString& title) {
        EXPECT_EQ(title, "請選擇語音檔資料夾");
        return QString::fromStdString(folder.string());
    });
    std::vector<int> fileBar;
    // Every value the file bar takes is recorded, so the intermediate step can be checked as well
    // as the end.
    QObject::connect(VoiceBar(VoiceCtl::FileProgress), &QProgressBar::valueChanged,
                     [&fileBar](int value) { fileBar.push_back(value); });
    m_sheet->Tabs().setCurrentWidget(&Voice());
    VoiceButton(VoiceCtl::Browse)->click();
    VoiceButton(VoiceCtl::Upload)->click();
    ASSERT_TRUE(WaitForBox());
    ASSERT_TRUE(WaitForIdle());

    EXPECT_EQ(m_boxes, (std::vector<ShownBox>{{Text(TextId::VoiceDone), CUploadDBDlg::kApplicationTitle, false}}));
    EXPECT_EQ(m_sim->FilesReceived(), (std::vector<std::uint16_t>{0x0001, 0x0002}));
    EXPECT_EQ(qobject_cast<QLabel*>(Voice().Control(VoiceCtl::Count))->text(), "2 / 2");
    EXPECT_EQ(qobject_cast<QLabel*>(Voice().Control(VoiceCtl::Status))->text(), "0002.bin　上傳完成");
    EXPECT_EQ(VoiceBar(VoiceCtl::FilesProgress)->value(), 100);
    // 8192 of the 10000 bytes, then the whole file.
    EXPECT_NE(std::find(fileBar.begin(), fileBar.end(), 81), fileBar.end());
    EXPECT_EQ(fileBar.back(), 100);
    EXPECT_TRUE(Edit(Ctl::ProgressText)->text().isEmpty()) << "the update page shows nothing of it";
}

TEST_F(MaintenancePagesTest, TheFormatIsAskedForFirst)
{
    // The unit starts with three files in its table, so the format has something to clear.
    StartUnit({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}});
    MakeAdvancedSheet();
    m_sheet->Tabs().setCurrentWidget(&Voice());
    // The first click is declined: only the question is shown, and nothing reaches the unit.
    m_answer = false;
    VoiceButton(VoiceCtl::Format)->click();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(m_boxes, (std::vector<ShownBox>{{Text(TextId::AskFormat), Text(TextId::VekCaption), true}}));
    EXPECT_EQ(m_sim->RequestCount(), 0u);

    m_boxes.clear();
    m_answer = true;
    VoiceButton(VoiceCtl::Format)->click();
    // The second attempt shows the question again and then the done notice, so the notice is the
    // second box.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_boxes.size() >= 2; }, kRunTimeoutMs));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(m_boxes[1], (ShownBox{Text(TextId::FormatDone), CUploadDBDlg::kApplicationTitle, false}));
    // An empty table means the format erased every file.
    EXPECT_TRUE(m_sim->FileTable().empty());
    // The wait dialog is hidden again once the run ends.
    EXPECT_FALSE(Voice().Runs().WaitDialog().isVisible());
}

}  // namespace
}  // namespace apptest
