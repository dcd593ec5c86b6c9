#include "device/port_discovery_sysfs.h"

#include "tools/fake_sysfs/fake_sysfs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class PortDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vek_sysfs_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        m_root = m_base / "sys";
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    fs::path m_base;
    fs::path m_root;
};

// The unit names its USB device "AT32UC3..."; anything else, or the name further in or in other
// letter case, is some other device.
TEST_F(PortDiscoveryTest, ListsOnlyProductsThatBeginWithTheUnitPrefix)
{
    struct Case {
        const char* product;
        bool listed;
    };
    const Case cases[] = {
        {"AT32UC3B1256 USB Serial", true}, {"AT32UC3", true},   {"at32uc3b", false}, {"At32UC3", false},
        {"USB AT32UC3 Serial", false},     {" AT32UC3", false}, {"AT32UC", false},   {"", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path root = m_base / ("case" + std::to_string(n++));
        ASSERT_TRUE(fakesys::AddUsbTty(root, "ttyACM0", c.product));
        const PortScan scan = ScanPorts(root);
        EXPECT_EQ(scan.ports, c.listed ? Names{"ttyACM0"} : Names{}) << '"' << c.product << '"';
        EXPECT_EQ(scan.error, "") << '"' << c.product << '"';
    }
}

TEST_F(PortDiscoveryTest, IgnoresTtysWithoutAUnitBehindThem)
{
    ASSERT_TRUE(fakesys::AddPlainTty(m_root, "ttyS0"));
    // USB-like attributes on a device of another bus do not make it a USB device.
    const fs::path uart = m_root / "devices" / "platform" / "serial8250";
    std::ofstream(uart / "idVendor") << "1234\n";
    std::ofstream(uart / "product") << "AT32UC3 look-alike\n";
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyUSB0", "USB Serial Adapter"));
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM0", "AT32UC3 unit"));

    const PortScan scan = ScanPorts(m_root);
    EXPECT_EQ(scan.ports, Names{"ttyACM0"});
    EXPECT_EQ(scan.error, "");
}

// The product string belongs to the USB device nearest the tty, not to a hub further up.
TEST_F(PortDiscoveryTest, NearestUsbDeviceNamesTheTty)
{
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM0", "Modem"));
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM1", "AT32UC3 unit"));
    std::ofstream(fakesys::UsbHostDir(m_root) / "product") << "AT32UC3 hub\n";
    // A device without a product string is no unit either, whatever its hub is called.
    fs::remove(fakesys::UsbHostDir(m_root) / "1-2" / "product");

    const PortScan scan = ScanPorts(m_root);
    EXPECT_EQ(scan.ports, Names{});
    EXPECT_EQ(scan.error, "");
}

TEST_F(PortDiscoveryTest, SeveralUnitsAreListedInNaturalOrder)
{
    for (const char* name : {"ttyUSB0", "ttyACM10", "ttyACM2", "ttyACM1"}) {
        ASSERT_TRUE(fakesys::AddUsbTty(m_root, name, "AT32UC3 unit"));
    }
    EXPECT_EQ(ScanPorts(m_root).ports, (Names{"ttyACM1", "ttyACM2", "ttyACM10", "ttyUSB0"}));
}

// Containers often have no /sys/class/tty; that is "no unit", not a failure.
TEST_F(PortDiscoveryTest, NothingToScanIsNoUnitAndNoError)
{
    const fs::path empty = m_base / "empty";
    fs::create_directories(empty);
    ASSERT_TRUE(fakesys::AddPlainTty(m_root, "ttyS0"));
    for (const fs::path& root : {m_base / "missing", empty, m_root}) {
        const PortScan scan = ScanPorts(root);
        EXPECT_EQ(scan.ports, Names{}) << root;
        EXPECT_EQ(scan.error, "") << root;
        EXPECT_FALSE(IsUsbSerialPresent(root)) << root;
    }
}

TEST_F(PortDiscoveryTest, UnreadableTtyClassIsAnError)
{
    fs::create_directories(m_root / "class");
    std::ofstream(m_root / "class" / "tty") << "not a folder";

    const PortScan scan = ScanPorts(m_root);
    EXPECT_EQ(scan.ports, Names{});
    EXPECT_EQ(scan.error, "opendir failed. (err=14)");  // ENOTDIR, in hexadecimal
}

// The replug dialog watches the unit go and come back.
TEST_F(PortDiscoveryTest, PresenceFollowsPlugAndUnplug)
{
    EXPECT_FALSE(IsUsbSerialPresent(m_root));
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM0", "AT32UC3 unit"));
    EXPECT_TRUE(IsUsbSerialPresent(m_root));
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM1", "AT32UC3 unit"));
    ASSERT_TRUE(fakesys::RemoveTty(m_root, "ttyACM0"));
    EXPECT_TRUE(IsUsbSerialPresent(m_root));
    ASSERT_TRUE(fakesys::RemoveTty(m_root, "ttyACM1"));
    EXPECT_FALSE(IsUsbSerialPresent(m_root));
    EXPECT_FALSE(fakesys::RemoveTty(m_root, "ttyACM1"));

    // Plugged in again, it shows up on a fresh hub port under its old name.
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM0", "AT32UC3 unit"));
    EXPECT_EQ(ScanPorts(m_root).ports, Names{"ttyACM0"});
}

// The fixture tree uses relative links like the kernel, so it still reads right after a move.
TEST_F(PortDiscoveryTest, FakeTreeSurvivesAMove)
{
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM4", "AT32UC3 unit"));
    ASSERT_TRUE(fakesys::AddPlainTty(m_root, "ttyS0"));
    const fs::path moved = m_base / "moved";
    fs::rename(m_root, moved);
    EXPECT_EQ(ScanPorts(moved).ports, Names{"ttyACM4"});
}

TEST_F(PortDiscoveryTest, DefaultRootComesFromTheEnvironment)
{
    ASSERT_TRUE(fakesys::AddUsbTty(m_root, "ttyACM5", "AT32UC3 unit"));
    std::optional<std::string> old;
    if (const char* value = std::getenv("VEK_SYSFS_ROOT")) {
        old = value;
    }
    ::setenv("VEK_SYSFS_ROOT", m_root.c_str(), 1);
    EXPECT_EQ(SysfsRoot(), m_root);
    EXPECT_EQ(ScanPorts().ports, Names{"ttyACM5"});
    EXPECT_TRUE(IsUsbSerialPresent());
    ::unsetenv("VEK_SYSFS_ROOT");
    EXPECT_EQ(SysfsRoot(), fs::path("/sys"));
    if (old) {
        ::setenv("VEK_SYSFS_ROOT", old->c_str(), 1);
    }
}

// Whatever this machine has plugged in, scanning the real tree must work.
TEST(PortDiscoveryRealSysfs, ScanCompletes)
{
    const PortScan scan = ScanPorts(fs::path("/sys"));
    EXPECT_EQ(scan.error, "");
    for (const std::string& port : scan.ports) {
        EXPECT_EQ(port.find('/'), std::string::npos) << port;
    }
}

}  // namespace
