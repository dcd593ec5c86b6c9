// Port discovery through SetupAPI. The tests register fake devices of the Ports class the way
// Windows 10 and 11 do for a USB serial device, which the real enumeration then lists, and remove
// them again as an unplug would; they add and delete values of the serial port map. This needs the
// rights of an administrator, which wine gives every program.
#include "device/port_discovery.h"

#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// In setupapi's import library since Windows Vista, but not declared by mingw-w64's header.
extern "C" BOOL WINAPI SetupDiSetDevicePropertyW(HDEVINFO devices, PSP_DEVINFO_DATA device, const DEVPROPKEY* key,
                                                 DEVPROPTYPE type, const BYTE* buffer, DWORD size, DWORD flags);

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
    // The USB product string, which Windows keeps as the bus-reported device description.
    std::optional<std::wstring> busReportedDescription;
};

// The unit's USB product string.
constexpr wchar_t kUnitProduct[] = L"AT32UC3A3 Vek-500";

// The unit as Windows 10 and 11 install it with their own USB serial driver (usbser.inf): every
// such port is a "USB Serial Device"; only the bus-reported description names the unit.
FakeDevice UnitWithWindowsDriver(const std::wstring& port)
{
    return {L"USB Serial Device (" + port + L")", L"USB Serial Device", port, REG_SZ, kUnitProduct};
}

// The unit with a vendor's driver, whose installation names the port after the product.
FakeDevice UnitWithVendorDriver(const std::wstring& port)
{
    return {std::wstring(kUnitProduct) + L" (" + port + L")", kUnitProduct, port, REG_SZ, kUnitProduct};
}

// Another USB serial device (a GPS mouse, a phone) with Windows' own driver.
FakeDevice ForeignUsbSerialDevice(const std::wstring& port)
{
    return {L"USB Serial Device (" + port + L")", L"USB Serial Device", port, REG_SZ, L"u-blox 7 - GPS/GNSS Receiver"};
}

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
        if (fake.busReportedDescription) {
            const std::wstring& text = *fake.busReportedDescription;
            if (!::SetupDiSetDevicePropertyW(m_devices, &m_device, &DEVPKEY_Device_BusReportedDeviceDesc,
                                             DEVPROP_TYPE_STRING, reinterpret_cast<const BYTE*>(text.c_str()),
                                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), 0)) {
                return false;
            }
        }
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

// A port is the unit's when its friendly name or its bus-reported description begins with the
// prefix, over its 7 characters, case-sensitive.
TEST_F(PortScanTest, PortsWhoseFriendlyNameOrBusReportedDescriptionBeginsWithTheUnitsPrefixAreListed)
{
    struct Case {
        const char* what;
        FakeDevice device;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"the unit with Windows' own driver", UnitWithWindowsDriver(L"COM7"), Ports({"COM7"})},
        {"the unit with a vendor driver", UnitWithVendorDriver(L"COM8"), Ports({"COM8"})},
        {"another USB serial device", ForeignUsbSerialDevice(L"COM5"), {}},
        {"a vendor driver's name without a bus-reported description",
         {L"AT32UC3A3 Vek-500 (COM7)", L"USB Serial Device", L"COM7", REG_SZ, std::nullopt},
         Ports({"COM7"})},
        {"the bare prefix as the name",
         {L"AT32UC3", L"USB Serial Device", L"COM5", REG_SZ, std::nullopt},
         Ports({"COM5"})},
        {"the bare prefix on the bus",
         {L"USB Serial Device (COM5)", L"USB Serial Device", L"COM5", REG_SZ, L"AT32UC3"},
         Ports({"COM5"})},
        {"text beyond ASCII after the prefix",
         {L"AT32UC3 通訊埠 (COM8)", L"USB 序列裝置", L"COM8", REG_SZ, std::nullopt},
         Ports({"COM8"})},
        {"the name in other letter case",
         {L"at32uc3a3 Vek-500 (COM7)", L"USB Serial Device", L"COM7", REG_SZ, std::nullopt},
         {}},
        {"the bus description in other letter case",
         {L"USB Serial Device (COM7)", L"USB Serial Device", L"COM7", REG_SZ, L"at32uc3a3 Vek-500"},
         {}},
        {"the prefix further in the name",
         {L"USB AT32UC3A3 (COM7)", L"USB Serial Device", L"COM7", REG_SZ, std::nullopt},
         {}},
        {"the prefix further in the bus description",
         {L"USB Serial Device (COM7)", L"USB Serial Device", L"COM7", REG_SZ, L"Vek AT32UC3A3"},
         {}},
        {"the prefix cut short", {L"USB Serial Device (COM7)", L"USB Serial Device", L"COM7", REG_SZ, L"AT32UC"}, {}},
        {"another device", {L"Communications Port (COM1)", L"Communications Port", L"COM1", REG_SZ, std::nullopt}, {}},
        {"port name as an expandable string",
         {L"USB Serial Device (COM7)", L"USB Serial Device", L"COM7", REG_EXPAND_SZ, kUnitProduct},
         {}},
        {"no device description", {L"USB Serial Device (COM7)", std::nullopt, L"COM7", REG_SZ, kUnitProduct}, {}},
        {"no friendly name", {std::nullopt, L"USB Serial Device", L"COM7", REG_SZ, kUnitProduct}, {}},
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

// Units with either driver beside another USB serial device: the units' ports, in natural order.
TEST_F(PortScanTest, UnitsAreListedInNaturalOrderOfTheirPortNames)
{
    PluggedDevice com10;
    PluggedDevice com3;
    PluggedDevice com9;
    PluggedDevice com2;
    ASSERT_TRUE(com10.Plug(UnitWithWindowsDriver(L"COM10")));
    ASSERT_TRUE(com3.Plug(ForeignUsbSerialDevice(L"COM3")));
    ASSERT_TRUE(com9.Plug(UnitWithVendorDriver(L"COM9")));
    ASSERT_TRUE(com2.Plug(UnitWithWindowsDriver(L"COM2")));
    EXPECT_EQ(ScanPorts().ports, Ports({"COM2", "COM9", "COM10"}));
}

TEST_F(PortScanTest, AnUnpluggedUnitIsNoLongerListed)
{
    PluggedDevice unit;
    ASSERT_TRUE(unit.Plug(UnitWithWindowsDriver(L"COM7")));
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

// The unit is present while a unit port is listed, whichever USB serial device holds the first
// USB serial entry of the serial port map: here a GPS receiver plugged in before the unit.
TEST_F(PortScanTest, TheUnitIsPresentWhileOneOfItsPortsIsListed)
{
    SerialMapValues map;
    map.Forget(L"\\Device\\USBSER000");
    map.Forget(L"\\Device\\USBSER001");
    EXPECT_FALSE(IsUsbSerialPresent()) << "nothing plugged in";

    PluggedDevice foreign;
    ASSERT_TRUE(foreign.Plug(ForeignUsbSerialDevice(L"COM3")));
    ASSERT_TRUE(map.Add(L"\\Device\\USBSER000", L"COM3"));
    EXPECT_FALSE(IsUsbSerialPresent()) << "only another USB serial device";

    PluggedDevice unit;
    ASSERT_TRUE(unit.Plug(UnitWithWindowsDriver(L"COM7")));
    ASSERT_TRUE(map.Add(L"\\Device\\USBSER001", L"COM7"));
    EXPECT_TRUE(IsUsbSerialPresent()) << "the unit beside it";

    unit.Unplug();
    map.Forget(L"\\Device\\USBSER001");
    EXPECT_FALSE(IsUsbSerialPresent()) << "the unit unplugged again";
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
