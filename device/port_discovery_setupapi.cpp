// Port discovery on Windows: the present devices of the Ports setup class through SetupAPI, and
// the registry's map of serial ports for the unit's USB serial device.
#include "device/port_discovery.h"

#include <windows.h>
// GUID_DEVCLASS_PORTS is defined, not only declared, when initguid.h comes first.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

#include "device/port_name_order.h"
#include "device/wide_text_win32.h"

namespace {

// The unit's main microcontroller names its USB device; compared at the start, case-sensitive.
constexpr wchar_t kUnitNamePrefix[] = L"AT32UC3";
constexpr std::size_t kUnitNamePrefixLength = 7;
// Friendly name, device description and "PortName" are each read into this many bytes.
constexpr DWORD kPropertyBufferBytes = 512;
constexpr wchar_t kPortNameValue[] = L"PortName";
// The system's map of serial ports: value names are the ports' devices, the data their names.
constexpr wchar_t kSerialMapKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The first USB CDC serial device; the unit is the only one the program expects.
constexpr wchar_t kUnitSerialDevice[] = L"\\Device\\USBSER000";
constexpr DWORD kValueNameChars = 260;

std::string ErrorText(const char* what, DWORD code)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s failed. (err=%lx)", what, static_cast<unsigned long>(code));
    return text;
}

// A text property of the device; the buffer keeps one more character so that a text filling the
// 512 bytes still ends.
std::optional<std::wstring> ReadTextProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property)
{
    wchar_t text[kPropertyBufferBytes / sizeof(wchar_t) + 1] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, reinterpret_cast<BYTE*>(text),
                                             kPropertyBufferBytes, nullptr)) {
        return std::nullopt;
    }
    return std::wstring(text);
}

// "PortName" of the device's hardware key, only when stored as a plain string.
std::optional<std::wstring> ReadPortName(HKEY key)
{
    wchar_t text[kPropertyBufferBytes / sizeof(wchar_t)] = {};
    DWORD type = 0;
    DWORD bytes = kPropertyBufferBytes;
    if (::RegQueryValueExW(key, kPortNameValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The stored string need not end in a terminator, or may carry several.
    std::wstring name(text, bytes / sizeof(wchar_t));
    while (!name.empty() && name.back() == L'\0') {
        name.pop_back();
    }
    return name;
}

}  // namespace

PortScan ScanPorts()
{
    PortScan scan;
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        scan.error = ErrorText("SetupDiGetClassDevs", ::GetLastError());
        return scan;
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(devices, index, &device)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_NO_MORE_ITEMS) {
                scan.error = ErrorText("SetupDiEnumDeviceInfo", error);
            }
            break;
        }
        // The description is not used, but a device without one is not taken for a port.
        const std::optional<std::wstring> friendlyName = ReadTextProperty(devices, device, SPDRP_FRIENDLYNAME);
        const bool candidate =
            friendlyName.has_value() && ReadTextProperty(devices, device, SPDRP_DEVICEDESC).has_value();
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (candidate) {
            const std::optional<std::wstring> portName = ReadPortName(key);
            if (portName && std::wcsncmp(friendlyName->c_str(), kUnitNamePrefix, kUnitNamePrefixLength) == 0) {
                // Port names travel on as 8-bit text in the ANSI code page, as every text the program
                // exchanges.
                scan.ports.push_back(NarrowAnsiBestFit(*portName));
            }
        }
        ::RegCloseKey(key);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    std::sort(scan.ports.begin(), scan.ports.end(), PortNameLess);
    return scan;
}

bool IsUsbSerialPresent()
{
    HKEY map = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialMapKey, 0, KEY_QUERY_VALUE, &map) != ERROR_SUCCESS) {
        return false;
    }
    bool present = false;
    for (DWORD index = 0; !present; ++index) {
        wchar_t name[kValueNameChars] = {};
        DWORD length = kValueNameChars;
        const LONG result = ::RegEnumValueW(map, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_MORE_DATA) {
            continue;  // a name longer than any serial device's; not the unit
        }
        if (result != ERROR_SUCCESS) {
            break;
        }
        present = std::wcsstr(name, kUnitSerialDevice) != nullptr;
    }
    ::RegCloseKey(map);
    return present;
}
