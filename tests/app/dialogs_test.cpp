// The wait dialog's moving bar, the replug dialog's phases and the coloured prompt it draws with;
// the parameter dialog's identification code.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <chrono>
#include <vector>

#include "app/color_font_static.h"
#include "app/config_setting_dlg.h"
#include "app/usb_dlg.h"
#include "app/wait_dlg.h"
#include "text/catalogue.h"

namespace {

// Drives the dialog's timer by hand and records the bar after each tick, so the test needs no real
// timer.
std::vector<int> Ticks(CWaitDlg& dialog, int count)
{
    std::vector<int> shown;
    for (int i = 0; i < count; ++i) {
        dialog.OnTimer();
        shown.push_back(dialog.BarPosition());
    }
    return shown;
}

TEST(WaitDlgTest, BarFillsHoldsFullEmptiesAndStartsOverEvery26Ticks)
{
    CWaitDlg dialog;
    dialog.show();
    // One cycle is 26 ticks: 11 filling steps from 0 to 100, 5 ticks held at 100, then 10 steps
    // from 100 down to 10. Ticks 27 and 28 show that the next cycle starts again at 0 and then 10.
    std::vector<int> expected;
    for (int p = 0; p <= 100; p += 10)
        expected.push_back(p);  // filling
    for (int i = 0; i < 5; ++i)
        expected.push_back(100);  // counter 110, 120, 130, 120, 110
    for (int p = 100; p >= 10; p -= 10)
        expected.push_back(p);  // emptying
    ASSERT_EQ(expected.size(), 26u);
    expected.push_back(0);  // the next cycle
    expected.push_back(10);
    EXPECT_EQ(Ticks(dialog, 28), expected);
}

TEST(WaitDlgTest, OnlyTheOwnerClosesItAndTheBarGoesOnWhereItStopped)
{
    CWaitDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "請稍候");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Three ticks leave the bar at 20. The two ticks after reopening must show 30 and 40, which
    // proves that hiding the dialog does not reset its counter.
    Ticks(dialog, 3);
    EXPECT_FALSE(dialog.close());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    dialog.CloseByOwner();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_EQ(Ticks(dialog, 2), (std::vector<int>{30, 40}));
}

TEST(UsbDlgTest, PromptsInTheirColoursAndEscEndsIt)
{
    CUSBDlg dialog;
    const auto promptIs = [&dialog](const char* text) { return dialog.Prompt().Text() == QString::fromUtf8(text); };
    dialog.Start();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(promptIs(Text(TextId::ReplugUnplug)));
    // The unplug prompt is drawn green and the plug-in prompt red, both at 18 points.
    EXPECT_EQ(dialog.Prompt().TextColor(), QColor(0, 127, 0));
    EXPECT_EQ(dialog.Prompt().DrawFont().pointSize(), 18);

    dialog.SetPrompt(ReplugPrompt::PlugIn);
    EXPECT_TRUE(promptIs(Text(TextId::ReplugPlugIn)));
    EXPECT_EQ(dialog.Prompt().TextColor(), QColor(127, 0, 0));
    EXPECT_EQ(dialog.Prompt().DrawFont().pointSize(), 18);
    EXPECT_FALSE(dialog.Cancelled());

    // Unlike the wait dialog, this one is closed by Escape, and Escape marks it cancelled.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.Cancelled());

    // Shown again it starts over, and its owner can close it.
    dialog.Start();
    // Start clears the cancelled flag and puts the prompt back to unplug.
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_TRUE(promptIs(Text(TextId::ReplugUnplug)));
    dialog.CloseByOwner();
    EXPECT_FALSE(dialog.isVisible());
    // Closing by its owner does not count as a cancel.
    EXPECT_FALSE(dialog.Cancelled());
}

TEST(ColorFontStaticTest, PaintsItsColoursAndKeepsFaceAndWeightWhenResized)
{
    CColorFontStatic label;
    label.resize(120, 40);
    const QString face = label.DrawFont().family();
    // The setters chain, and they change only weight and size, keeping the font family.
    label.SetBold(true).SetFontSize(18);
    EXPECT_EQ(label.DrawFont().family(), face);
    EXPECT_EQ(label.DrawFont().weight(), QFont::Bold);
    EXPECT_EQ(label.DrawFont().pointSize(), 18);

    EXPECT_EQ(label.BackgroundColor(), label.palette().color(QPalette::Button)) << "no colour set: button face";
    // Solid text in pure red on a dark background. The bottom-right pixel must stay background,
    // and at least one pixel must be exactly the text colour.
    label.SetBkColor(QColor(10, 20, 30)).SetTextColor(QColor(250, 0, 0)).SetText("██");
    const QImage image = label.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(10, 20, 30));
    bool textDrawn = false;
    for (int y = 0; y < image.height() && !textDrawn; ++y) {
        for (int x = 0; x < image.width() && !textDrawn; ++x) {
            textDrawn = image.pixelColor(x, y) == QColor(250, 0, 0);
        }
    }
    EXPECT_TRUE(textDrawn);

    label.SetBorder(true);
    EXPECT_TRUE(label.HasBorder());
    label.SetBorder(false);
    EXPECT_FALSE(label.HasBorder());
}

// One case: what is typed, whether the dialog closes accepted, the bytes the model ends with, and
// the refusal text passed to the callback (empty when none).
struct DialogCodeCase {
    const char* name;
    QString typed;  // empty: the edit left as it opened
    bool accepted;
    std::string sent;
    QString refusal;
};

// The code shows as text in the edit and goes back as the unit's own bytes; what the user types
// goes in Big5, and a character Big5 lacks keeps the dialog open with a message.
TEST(ConfigSettingDlgTest, TheCodeShowsAsBig5AndGoesBackAsTheUnitsBytes)
{
    // The unit's stored code: six bytes, four of Big5 text followed by the ASCII digits 01.
    const std::string big5 =
        "\xA5\x78\xA5\x5F"
        "01";
    // Nine two-byte characters plus one digit make 19 bytes, and these are taken. Ten two-byte
    // characters make 20 bytes: the dialog still closes accepted, but the stored code stays as it
    // was. A character outside Big5 keeps the dialog open with the catalogue refusal and leaves
    // the code unchanged.
    const DialogCodeCase cases[] = {
        {"left as it opened", QString(), true, big5, QString()},
        {"19 bytes typed", QString::fromUtf8("台北市信義區測速照1"), true,
         "\xA5\x78\xA5\x5F\xA5\xAB\xAB\x48\xB8\x71\xB0\xCF\xB4\xFA\xB3\x74\xB7\xD3"
         "1",
         QString()},
        {"20 bytes typed: not taken", QString::fromUtf8("台北市信義區測速照相"), true, big5, QString()},
        {"a character Big5 lacks", QString::fromUtf8("台北☃"), false, big5,
         QString::fromUtf8(Text(TextId::DeviceIdNotInCodePage))},
    };
    CDeviceParams record;
    record.m_nAmSpeedLimit = 60;
    record.m_nCameraSpeedLimit = 100;
    for (const DialogCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model and dialog for each case, so every case starts from the six stored bytes.
        ConfigSettingModel model(record, UnitTextOf(big5), false);
        CConfigSettingDlg dialog(model);
        QString told;
        // The callback captures the refusal instead of showing a box, so told stays empty when
        // nothing is refused.
        dialog.SetRefusalFn([&told](const QString& text) { told = text; });
        EXPECT_EQ(dialog.DeviceIdEdit()->text(), QString::fromUtf8("台北01"));
        // An empty typed value leaves the edit untouched, which checks that the text as opened
        // goes back as the original bytes.
        if (!c.typed.isEmpty()) {
            dialog.DeviceIdEdit()->setText(c.typed);
        }
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(told, c.refusal);
        EXPECT_EQ(model.Settings().deviceId, c.sent);
    }
}

}  // namespace
