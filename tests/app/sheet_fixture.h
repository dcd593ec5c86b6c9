/*
 * Gives each test a scratch folder named after the process id and the test, with a synthetic
 * database written into it. It also empties the fake sysfs and device folders named by
 * VEK_SYSFS_ROOT and VEK_DEV_DIR. A test calls StartUnit before or after MakeSheet. StartUnit runs
 * the simulator and links its slave path into the device folder under the listed port name.
 * MakeSheet builds the window with a recording power hold and collects every box and progress text
 * in vectors. TearDown destroys the window before stopping the simulator, then resets the program
 * folder and empties the same folders again.
 */
#pragma once
// The main window against a simulated unit registered in the fake sysfs tree as ttyACM7, with a
// program folder of its own. Message boxes are recorded and answered at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/upload_db_dlg.h"
#include "app/vek_utility_sheet.h"
#include "tools/fake_sysfs/fake_sysfs.h"
#include "tools/mkdb/synthetic_db.h"
#include "tools/sim/vek_simulator.h"
#include "run/power_hold.h"
#include "platform/program_folder.h"

namespace apptest {

namespace fs = std::filesystem;

// Begins with AT32UC3, so port discovery lists a tty with this product; ListDeadPort registers the
// same product for ports with no device behind them.
constexpr const char* kUnitProduct = "AT32UC3A3 Vek-500";
constexpr const char* kUnitPort = "ttyACM7";
// Bounds on waits, so a broken run fails the test instead of hanging it.
constexpr int kRunTimeoutMs = 30000;

// One recorded message box; the defaulted == lets EXPECT_EQ compare whole vectors of boxes in one
// check.
struct ShownBox {
    std::string text;
    std::string caption;
    bool yesNo = false;
    bool operator==(const ShownBox&) const = default;
};

// gtest finds this through argument-dependent lookup in apptest, so failure messages print a box's
// fields instead of its raw bytes.
inline void PrintTo(const ShownBox& box, std::ostream* out)
{
    *out << "{" << box.text << " | " << box.caption << (box.yesNo ? " | yes/no" : "") << "}";
}

// Stands in for logind: the tests neither need the system bus nor take real inhibitor locks.
class RecordingPowerHold : public SystemPowerHold {
public:
    // Always succeeds and keeps the reason, so a test can count holds with reasons.size() and read
    // the current state from held.
    bool Acquire(const std::string& reason) override
    {
        reasons.push_back(reason);
        held = true;
        return true;
    }
    void Release() override { held = false; }

    bool held = false;
    std::vector<std::string> reasons;  // one per hold asked for
};

// An unset variable gives an empty path; ClearFolder then removes nothing, because the iterator
// fails into its error_code and yields no entries.
inline fs::path EnvPath(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid and test name keep parallel processes and successive tests out of each other's
        // folders; anything left under the same name is removed first.
        m_dir = fs::temp_directory_path() /
            ("vek-app-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        fs::create_directories(m_dir / "program");
        // Both folders come from the environment and are shared by every test in the process, so
        // they are emptied in SetUp as well as in TearDown.
        ClearFolder(SysRoot());
        ClearFolder(DevDir());
        SetProgramFolder(m_dir / "program");

        m_db = m_dir / "TW_DB.bin";
        SyntheticDbOptions options;
        options.g1 = 3;
        options.g2 = 5;
        options.records = 1500;  // about 54 KB: several frames
        // A fatal failure in SetUp stops gtest from running the test body.
        ASSERT_TRUE(WriteSyntheticDb(m_db, options));
    }

    void TearDown() override
    {
        // The window goes first, while the simulator it may still be talking to is running; the
        // simulator is stopped only afterwards.
        m_sheet.reset();
        if (m_sim) {
            m_sim->Stop();
        }
        // Clears the program folder setting so no later test reads this test's settings file.
        SetProgramFolder({});
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        ClearFolder(SysRoot());
        ClearFolder(DevDir());
    }

    static fs::path SysRoot() { return EnvPath("VEK_SYSFS_ROOT"); }
    static fs::path DevDir() { return EnvPath("VEK_DEV_DIR"); }

    static void ClearFolder(const fs::path& folder)
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            fs::remove_all(entry.path(), ec);
        }
    }

    // The simulated unit, plugged in as ttyACM7.
    void StartUnit(std::vector<vsim::SimFileEntry> files = {})
    {
        vsim::SimConfig config;
        config.mainFirmware = "2.4.1";
        config.files = std::move(files);
        config.linkState = 1;
        m_sim = std::make_unique<vsim::VekSimulator>(config);
        ASSERT_TRUE(m_sim->Start());
        ASSERT_TRUE(fakesys::AddUsbTty(SysRoot(), kUnitPort, kUnitProduct));
        std::error_code ec;
        // The window opens DevDir()/ttyACM7, and this link points it at the simulator; creating
        // the link fails if one of that name is still there.
        fs::create_symlink(m_sim->SlavePath(), DevDir() / kUnitPort, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    // A unit's port that is listed but cannot be opened (no device behind it).
    static void ListDeadPort(const std::string& name)
    {
        ASSERT_TRUE(fakesys::AddUsbTty(SysRoot(), name, kUnitProduct));
    }

    void MakeSheet(bool advanced = false)
    {
        CVekUtilitySheet::Options options;
        options.title = "test";
        options.advanced = advanced;
        // The counter gives each window built in one process its own command server name, even
        // when one test builds several.
        options.commandServerName = QString("vek-app-test-%1-%2").arg(::getpid()).arg(++m_serverCount);
        options.powerHold = &m_powerHold;
        m_sheet = std::make_unique<CVekUtilitySheet>(options);
        // Every box is answered with true, so a yes/no question also gets yes and a run never
        // waits on a box.
        Page().SetMessageBoxFn([this](const QString& text, const QString& caption, bool yesNo) {
            m_boxes.push_back({text.toStdString(), caption.toStdString(), yesNo});
            return true;
        });
        // Records every value the progress edit passes through, because the edit is empty again
        // once a run ends.
        QObject::connect(Edit(Ctl::ProgressText), &QLineEdit::textChanged,
                         [this](const QString& text) { m_progressTexts.push_back(text.toStdString()); });
        m_sheet->show();
    }

    CUploadDBDlg& Page() { return m_sheet->UploadPage(); }
    UpdatePage& Controller() { return Page().Page(); }
    QLineEdit* Edit(Ctl id) { return qobject_cast<QLineEdit*>(Page().Control(id)); }
    QAbstractButton* Button(Ctl id) { return qobject_cast<QAbstractButton*>(Page().Control(id)); }
    QComboBox* Combo() { return qobject_cast<QComboBox*>(Page().Control(Ctl::Port)); }

    bool WaitForBox()
    {
        // Processes Qt events while waiting and gives false if no box appears within
        // kRunTimeoutMs.
        return QTest::qWaitFor([this] { return !m_boxes.empty(); }, kRunTimeoutMs);
    }

    fs::path m_dir;
    fs::path m_db;
    std::unique_ptr<vsim::VekSimulator> m_sim;
    RecordingPowerHold m_powerHold;  // outlives the window
    std::unique_ptr<CVekUtilitySheet> m_sheet;
    std::vector<ShownBox> m_boxes;
    std::vector<std::string> m_progressTexts;
    int m_serverCount = 0;
};

}  // namespace apptest
