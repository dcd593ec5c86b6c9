// Port discovery through SetupAPI and the serial port map. The tests register fake devices of the
// Ports class, which the real enumeration then lists, and remove them again as an unplug would;
// they add and delete values of the serial port map. This needs the rights of an administrator,
// which wine gives every program.
#include "device/port_discovery.h"

#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// Marks the devices these tests register, so that leftovers of an aborted run can be removed.
constexpr wchar_t kFakeHardwareId[] = L"VEK_TEST_FAKE_PORT\0";
constexpr wchar_t kSerialMapKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::vector<std::string> Ports(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

template <std::size_t N>
bool SetProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property, const wchar_t (&text)[N])
{
    return ::SetupDiSetDeviceRegistryPropertyW(devices, &device, property, reinterpret_cast<const BYTE*>(text),
                                               sizeof text) != FALSE;
}

bool SetProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property, const std::wstring& text)
{
    return ::SetupDiSetDeviceRegistryPropertyW(devices, &device, property, reinterpret_cast<const BYTE*>(text.c_str()),
                                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != FALSE;
}

// What a USB serial port driver leaves in the system for one plugged-in device.
struct FakeDevice {
    std::optional<std::wstring> friendlyName;
    std::optional<std::wstring> description = L"USB Serial Device";
    std::wstring portName;
    DWORD portNameType = REG_SZ;
};

// One registered fake device; removing it (or destroying this) is the unplug.
class PluggedDevice {
public:
    PluggedDevice() = default;
    PluggedDevice(const PluggedDevice&) = delete;
    PluggedDevice& operator=(const PluggedDevice&) = delete;
    ~PluggedDevice() { Unplug(); }

    bool Plug(const FakeDevice& fake)
    {
        m_devices = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        if (m_devices == INVALID_HANDLE_VALUE) {
            return false;
        }
        m_device.cbSize = sizeof m_device;
        if (!::SetupDiCreateDeviceInfoW(m_devices, L"PORTS", &GUID_DEVCLASS_PORTS, nullptr, nullptr, DICD_GENERATE_ID,
                                        &m_device)) {
            return false;
        }
        if (!SetProperty(m_devices, m_device, SPDRP_HARDWAREID, kFakeHardwareId) ||
            (fake.friendlyName && !SetProperty(m_devices, m_device, SPDRP_FRIENDLYNAME, *fake.friendlyName)) ||
            (fake.description && !SetProperty(m_devices, m_device, SPDRP_DEVICEDESC, *fake.description)) ||
            !::SetupDiRegisterDeviceInfo(m_devices, &m_device, 0, nullptr, nullptr, nullptr)) {
            return false;
        }
        m_registered = true;
        const HKEY key =
            ::SetupDiCreateDevRegKeyW(m_devices, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE) {
            return false;
        }
        const LONG result = ::RegSetValueExW(key, L"PortName", 0, fake.portNameType,
                                             reinterpret_cast<const BYTE*>(fake.portName.c_str()),
                                             static_cast<DWORD>((fake.portName.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    void Unplug()
    {
        if (m_registered) {
            ::SetupDiRemoveDevice(m_devices, &m_device);
            m_registered = false;
        }
        if (m_devices != INVALID_HANDLE_VALUE) {
            ::SetupDiDestroyDeviceInfoList(m_devices);
            m_devices = INVALID_HANDLE_VALUE;
        }
    }

private:
    HDEVINFO m_devices = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA m_device{};
    bool m_registered = false;
};

// Devices a run that ended half-way left behind in the wine prefix, which is kept between runs.
void RemoveLeftoverFakes()
{
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, 0);
    if (devices == INVALID_HANDLE_VALUE) {
        return;
    }
    for (DWORD index = 0;;) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(devices, index, &device)) {
            break;
        }
        wchar_t ids[256] = {};
        if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_HARDWAREID, nullptr,
                                                reinterpret_cast<BYTE*>(ids), sizeof ids - sizeof(wchar_t), nullptr) &&
            std::wstring(ids) == kFakeHardwareId && ::SetupDiRemoveDevice(devices, &device)) {
            continue;  // the list closed up; the same index is the next device
        }
        ++index;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
}

class PortScanTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveLeftoverFakes(); }
    void TearDown() override { RemoveLeftoverFakes(); }
};

TEST_F(PortScanTest, OnlyPortsWhoseFriendlyNameBeginsWithTheUnitsPrefixAreListed)
{
    struct Case {
        const char* what;
        FakeDevice device;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"the unit", {L"AT32UC3A3 Vek-500 (COM7)", L"USB Serial Device", L"COM7"}, Ports({"COM7"})},
        {"the bare prefix", {L"AT32UC3", L"USB Serial Device", L"COM5"}, Ports({"COM5"})},
        {"text beyond ASCII after the prefix", {L"AT32UC3 通訊埠 (COM8)", L"USB 序列裝置", L"COM8"}, Ports({"COM8"})},
        {"other letter case", {L"at32uc3a3 Vek-500 (COM7)", L"USB Serial Device", L"COM7"}, {}},
        {"prefix further in", {L"USB AT32UC3A3 (COM7)", L"USB Serial Device", L"COM7"}, {}},
        {"prefix cut short", {L"AT32UC (COM7)", L"USB Serial Device", L"COM7"}, {}},
        {"another device", {L"Communications Port (COM1)", L"Communications Port", L"COM1"}, {}},
        {"port name as an expandable string",
         {L"AT32UC3A3 Vek-500 (COM7)", L"USB Serial Device", L"COM7", REG_EXPAND_SZ},
         {}},
        {"no device description", {L"AT32UC3A3 Vek-500 (COM7)", std::nullopt, L"COM7"}, {}},
        {"no friendly name", {std::nullopt, L"AT32UC3A3", L"COM7"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluggedDevice device;
        ASSERT_TRUE(device.Plug(c.device)) << "error " << ::GetLastError();
        const PortScan scan = ScanPorts();
        EXPECT_EQ(scan.ports, c.listed);
        EXPECT_EQ(scan.error, "");
    }
}

TEST_F(PortScanTest, UnitsAreListedInNaturalOrderOfTheirPortNames)
{
    PluggedDevice com10;
    PluggedDevice com9;
    PluggedDevice com2;
    ASSERT_TRUE(com10.Plug({L"AT32UC3A3 Vek-500 (COM10)", L"USB Serial Device", L"COM10"}));
    ASSERT_TRUE(com9.Plug({L"AT32UC3A3 Vek-500 (COM9)", L"USB Serial Device", L"COM9"}));
    ASSERT_TRUE(com2.Plug({L"AT32UC3A3 Vek-500 (COM2)", L"USB Serial Device", L"COM2"}));
    EXPECT_EQ(ScanPorts().ports, Ports({"COM2", "COM9", "COM10"}));
}

TEST_F(PortScanTest, AnUnpluggedUnitIsNoLongerListed)
{
    PluggedDevice unit;
    ASSERT_TRUE(unit.Plug({L"AT32UC3A3 Vek-500 (COM7)", L"USB Serial Device", L"COM7"}));
    EXPECT_EQ(ScanPorts().ports, Ports({"COM7"}));

    unit.Unplug();
    const PortScan scan = ScanPorts();
    EXPECT_TRUE(scan.ports.empty());
    EXPECT_EQ(scan.error, "");
}

// Values of the serial port map that a test adds, deleted again when it ends.
class SerialMapValues {
public:
    SerialMapValues()
    {
        // The map is a volatile key that the system fills at start-up; wine has it too.
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialMapKey, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &m_key, nullptr) != ERROR_SUCCESS) {
            m_key = nullptr;
        }
    }
    ~SerialMapValues()
    {
        for (const std::wstring& name : m_added) {
            ::RegDeleteValueW(m_key, name.c_str());
        }
        if (m_key != nullptr) {
            ::RegCloseKey(m_key);
        }
    }
    SerialMapValues(const SerialMapValues&) = delete;
    SerialMapValues& operator=(const SerialMapValues&) = delete;

    bool Add(const std::wstring& device, const std::wstring& port)
    {
        if (m_key == nullptr) {
            return false;
        }
        m_added.push_back(device);
        return ::RegSetValueExW(m_key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    // Drops what an aborted run left behind.
    void Forget(const std::wstring& device)
    {
        if (m_key != nullptr) {
            ::RegDeleteValueW(m_key, device.c_str());
        }
    }

private:
    HKEY m_key = nullptr;
    std::vector<std::wstring> m_added;
};

TEST(UsbSerialPresence, TheUnitsEntryInTheSerialPortMapCounts)
{
    struct Case {
        const char* what;
        std::vector<std::wstring> devices;
        bool present;
    };
    const Case cases[] = {
        {"no USB serial device", {}, false},
        {"the unit", {L"\\Device\\USBSER000"}, true},
        {"a longer name containing it", {L"\\Device\\USBSER0001"}, true},
        {"only another USB serial device", {L"\\Device\\USBSER001"}, false},
        {"another device before the unit", {L"\\Device\\USBSER001", L"\\Device\\USBSER000"}, true},
        {"the name in other letter case", {L"\\device\\usbser000"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SerialMapValues map;
        for (const wchar_t* name :
             {L"\\Device\\USBSER000", L"\\Device\\USBSER0001", L"\\Device\\USBSER001", L"\\device\\usbser000"}) {
            map.Forget(name);
        }
        int number = 10;
        for (const std::wstring& device : c.devices) {
            ASSERT_TRUE(map.Add(device, L"COM" + std::to_wstring(number++)));
        }
        EXPECT_EQ(IsUsbSerialPresent(), c.present);
    }
    EXPECT_FALSE(IsUsbSerialPresent()) << "the test's entries are gone again";
}

// Port names and every 8-bit text the program exchanges use the ANSI code page; the test script
// gives wine the Traditional Chinese one the unit's users have.
TEST(TestEnvironment, AnsiCodePageIsTheOneAskedFor)
{
    const char* expected = std::getenv("VEK_TEST_ACP");
    if (expected == nullptr) {
        GTEST_SKIP() << "VEK_TEST_ACP is not set; scripts/windows-test.sh sets it";
    }
    EXPECT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
}

}  // namespace
