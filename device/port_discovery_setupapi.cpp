// Port discovery on Windows: the present devices of the Ports setup class through SetupAPI. The
// unit counts as present while a unit port is listed.
#include "device/port_discovery.h"

#include <windows.h>
// GUID_DEVCLASS_PORTS and the property keys are defined, not only declared, when initguid.h comes
// first.
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>

#include "device/port_name_order.h"
#include "device/wide_text_win32.h"

namespace {

// The unit's main microcontroller names its USB device; compared at the start, case-sensitive.
// Windows 10 and 11 bind the unit to their own USB serial driver, which names every such port
// "USB Serial Device (COMn)"; the unit's own product string then survives only as the device's
// bus-reported description. A vendor's driver names the port after the product instead. So the
// friendly name or the bus-reported description must begin with the prefix.
constexpr wchar_t kUnitNamePrefix[] = L"AT32UC3";
constexpr std::size_t kUnitNamePrefixLength = 7;
// Friendly name, device description, bus-reported description and "PortName" are each read into
// this many bytes.
constexpr DWORD kPropertyBufferBytes = 512;
constexpr wchar_t kPortNameValue[] = L"PortName";
// The instance id of one interface of a composite USB device ("USB\VID_03EB&PID_2404&MI_00\...");
// such a port's bus-reported description is its interface's, the product string is its parent's.
constexpr wchar_t kUsbInstancePrefix[] = L"USB\\";
constexpr wchar_t kInterfaceMarker[] = L"&MI_";
constexpr DWORD kInstanceIdChars = 256;

bool IsUnitName(const std::wstring& name)
{
    return std::wcsncmp(name.c_str(), kUnitNamePrefix, kUnitNamePrefixLength) == 0;
}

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

// A text in a property buffer: up to its first terminator, within the bytes read.
std::wstring TextOf(const wchar_t* text, DWORD bytes)
{
    const std::size_t chars = bytes / sizeof(wchar_t);
    return std::wstring(text, std::find(text, text + chars, L'\0'));
}

// The description the device gave of itself on the bus: the USB product string (or, for one
// interface of a composite device, that interface's string).
std::optional<std::wstring> ReadBusReportedDescription(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    wchar_t text[kPropertyBufferBytes / sizeof(wchar_t)] = {};
    DEVPROPTYPE type = 0;
    DWORD bytes = 0;
    if (!::SetupDiGetDevicePropertyW(devices, &device, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                     reinterpret_cast<BYTE*>(text), kPropertyBufferBytes, &bytes, 0) ||
        type != DEVPROP_TYPE_STRING) {
        return std::nullopt;
    }
    return TextOf(text, std::min(bytes, kPropertyBufferBytes));
}

std::optional<std::wstring> ReadParentBusReportedDescription(DEVINST device)
{
    DEVINST parent = 0;
    if (::CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t text[kPropertyBufferBytes / sizeof(wchar_t)] = {};
    DEVPROPTYPE type = 0;
    ULONG bytes = kPropertyBufferBytes;
    if (::CM_Get_DevNode_PropertyW(parent, &DEVPKEY_Device_BusReportedDeviceDesc, &type, reinterpret_cast<BYTE*>(text),
                                   &bytes, 0) != CR_SUCCESS ||
        type != DEVPROP_TYPE_STRING) {
        return std::nullopt;
    }
    return TextOf(text, std::min<ULONG>(bytes, kPropertyBufferBytes));
}

bool IsInterfaceOfCompositeUsbDevice(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    wchar_t id[kInstanceIdChars] = {};
    if (!::SetupDiGetDeviceInstanceIdW(devices, &device, id, kInstanceIdChars, nullptr)) {
        return false;
    }
    const std::wstring instance(id);
    return instance.starts_with(kUsbInstancePrefix) && instance.find(kInterfaceMarker) != std::wstring::npos;
}

// Whether the USB device behind the port names itself after the unit: the port's own bus-reported
// description, or for an interface of a composite device, the description of the device it belongs
// to (never a hub's: a port that is a whole USB device has the hub as its parent).
bool BusReportsUnit(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const std::optional<std::wstring> own = ReadBusReportedDescription(devices, device);
    if (own && IsUnitName(*own)) {
        return true;
    }
    if (!IsInterfaceOfCompositeUsbDevice(devices, device)) {
        return false;
    }
    const std::optional<std::wstring> parent = ReadParentBusReportedDescription(device.DevInst);
    return parent && IsUnitName(*parent);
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
            if (portName && (IsUnitName(*friendlyName) || BusReportsUnit(devices, device))) {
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
    return !ScanPorts().ports.empty();
}
