// vek-gui-driver.exe: plays the user and the system around VekUtility.exe under wine, for the GUI
// test and the screenshots (scripts/windows-gui-test.sh, scripts/windows-screenshots.sh). It finds
// windows by their titles, reads and presses controls, answers message boxes, takes pictures of
// windows, starts programs, and plugs in a fake unit port that port discovery lists.
//
//   vek-gui-driver [--desktop NAME] COMMAND ARGS...
//
// With --desktop it works in that wine desktop (`wine explorer /desktop=NAME` made it), where the
// window is, and starts programs there. Every wait is bounded by the seconds it is given. Exit
// status: 0 done, 1 failed or timed out (stderr says why), 2 usage.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <initguid.h>
#include <dbt.h>
#include <devguid.h>
#include <setupapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr double kDesktopUpSeconds = 30;
// Marks the fake unit ports; the discovery tests remove leftovers with the same mark.
constexpr wchar_t kFakeHardwareId[] = L"VEK_TEST_FAKE_PORT\0";
constexpr wchar_t kSerialMapKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr wchar_t kUsbSerialDevice[] = L"\\Device\\USBSER";
constexpr wchar_t kMessageBoxClass[] = L"#32770";
constexpr std::size_t kTextChars = 1024;

std::string Utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), bytes, nullptr,
                          nullptr);
    return result;
}

int Fail(const std::string& why)
{
    std::fprintf(stderr, "vek-gui-driver: %s\n", why.c_str());
    return kFailed;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[kTextChars] = {};
    // WM_GETTEXT also reads the controls of another process.
    ::SendMessageTimeoutW(window, WM_GETTEXT, kTextChars, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          nullptr);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Polls `found` until it is true or the seconds have passed.
bool WaitFor(double seconds, const std::function<bool()>& found)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        if (found()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

struct TopLevel {
    std::wstring title;
    std::wstring className;  // empty: any
    HWND found = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM lParam)
{
    auto* wanted = reinterpret_cast<TopLevel*>(lParam);
    if (!::IsWindowVisible(window) || TextOf(window) != wanted->title) {
        return TRUE;
    }
    if (!wanted->className.empty() && ClassOf(window) != wanted->className) {
        return TRUE;
    }
    wanted->found = window;
    return FALSE;
}

HWND FindTopLevel(const std::wstring& title, const std::wstring& className = {})
{
    TopLevel wanted{title, className, nullptr};
    ::EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&wanted));
    return wanted.found;
}

HWND WaitForTopLevel(const std::wstring& title, double seconds)
{
    HWND window = nullptr;
    WaitFor(seconds, [&] { return (window = FindTopLevel(title)) != nullptr; });
    return window;
}

// A control of a top-level window by its id: the window's own, else one of its property sheet's
// current page.
HWND FindControl(HWND window, int id)
{
    if (const HWND own = ::GetDlgItem(window, id)) {
        return own;
    }
    const HWND page = reinterpret_cast<HWND>(::SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
    return page != nullptr ? ::GetDlgItem(page, id) : nullptr;
}

// ---- pictures -----------------------------------------------------------------------------------

bool PngEncoder(CLSID* clsid)
{
    UINT count = 0;
    UINT bytes = 0;
    Gdiplus::GetImageEncodersSize(&count, &bytes);
    if (bytes == 0) {
        return false;
    }
    std::vector<BYTE> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, bytes, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// What the screen shows in `area`, as a PNG file.
bool SavePicture(const RECT& area, const std::wstring& file)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        return false;
    }
    bool saved = false;
    {
        const int width = area.right - area.left;
        const int height = area.bottom - area.top;
        const HDC screen = ::GetDC(nullptr);
        const HDC memory = ::CreateCompatibleDC(screen);
        const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
        const HGDIOBJ old = ::SelectObject(memory, bitmap);
        const BOOL copied = ::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
        ::SelectObject(memory, old);
        CLSID png;
        if (copied && PngEncoder(&png)) {
            Gdiplus::Bitmap image(bitmap, nullptr);
            saved = image.Save(file.c_str(), &png, nullptr) == Gdiplus::Ok;
        }
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

RECT Union(const RECT& a, const RECT& b)
{
    RECT both;
    ::UnionRect(&both, &a, &b);
    return both;
}

// ---- message boxes ------------------------------------------------------------------------------

struct BoxSearch {
    std::wstring caption;
    HWND box = nullptr;
    std::wstring text;
};

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam)
{
    if (ClassOf(child) == L"Static") {
        auto* text = reinterpret_cast<std::wstring*>(lParam);
        const std::wstring piece = TextOf(child);
        if (!piece.empty()) {
            *text += piece;
        }
    }
    return TRUE;
}

std::optional<BoxSearch> FindBox(const std::wstring& caption)
{
    BoxSearch search{caption, nullptr, {}};
    search.box = FindTopLevel(caption, kMessageBoxClass);
    if (search.box == nullptr) {
        return std::nullopt;
    }
    ::EnumChildWindows(search.box, CollectStaticText, reinterpret_cast<LPARAM>(&search.text));
    return search;
}

// Presses the box's button `id` (IDOK, IDYES, IDNO...).
bool PressBoxButton(HWND box, int id)
{
    const HWND button = ::GetDlgItem(box, id);
    if (button == nullptr) {
        return false;
    }
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

// ---- the fake unit port ---------------------------------------------------------------------------

bool SetTextProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property, const std::wstring& text)
{
    return ::SetupDiSetDeviceRegistryPropertyW(devices, &device, property, reinterpret_cast<const BYTE*>(text.c_str()),
                                               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != FALSE;
}

// The name of the fake port a device carries, or nothing.
std::optional<std::wstring> PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    const bool read =
        ::RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return read ? std::optional<std::wstring>(name) : std::nullopt;
}

// What Windows tells the top-level windows of this desktop when a COM port comes or goes: the
// arrival (or removal) of a COM port interface and of the port itself.
void AnnouncePort(const std::wstring& port, bool arrived)
{
    // GUID_DEVINTERFACE_COMPORT
    constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
    const WPARAM event = arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    const std::wstring path = L"\\\\?\\VEK_TEST_FAKE_PORT#" + port + L"#{86e0d1e0-8089-11d0-9ce4-08003e301f73}";
    std::vector<BYTE> interfaceBytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + path.size() * sizeof(wchar_t));
    auto* interfaceInfo = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(interfaceBytes.data());
    interfaceInfo->dbcc_size = static_cast<DWORD>(interfaceBytes.size());
    interfaceInfo->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    interfaceInfo->dbcc_classguid = kComPortInterface;
    std::copy(path.begin(), path.end(), interfaceInfo->dbcc_name);
    std::vector<BYTE> portBytes(sizeof(DEV_BROADCAST_PORT_W) + port.size() * sizeof(wchar_t));
    auto* portInfo = reinterpret_cast<DEV_BROADCAST_PORT_W*>(portBytes.data());
    portInfo->dbcp_size = static_cast<DWORD>(portBytes.size());
    portInfo->dbcp_devicetype = DBT_DEVTYP_PORT;
    std::copy(port.begin(), port.end(), portInfo->dbcp_name);
    for (const BYTE* info : {interfaceBytes.data(), portBytes.data()}) {
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(info), SMTO_ABORTIFHUNG,
                              5000, &ignored);
    }
}

// The first free "\Device\USBSERnnn" of the serial port map: the first USB serial device plugged
// in holds 000, whichever device it is.
std::wstring FreeSerialMapName(HKEY map)
{
    for (int index = 0;; ++index) {
        wchar_t name[32] = {};
        std::swprintf(name, 32, L"%ls%03d", kUsbSerialDevice, index);
        if (::RegQueryValueExW(map, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return name;
        }
    }
}

// What a USB serial driver leaves in the system while its device is plugged in: a device of the
// Ports class with its port name, and an entry in the serial port map. A unit's is named after its
// microcontroller; a foreign device (a phone, a GPS mouse) is a plain "USB Serial Device".
bool Plug(const std::wstring& port, bool foreign)
{
    const HDEVINFO devices = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
    if (devices == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::wstring friendlyName = (foreign ? L"USB Serial Device (" : L"AT32UC3 USB Serial (") + port + L")";
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    bool plugged = ::SetupDiCreateDeviceInfoW(devices, L"PORTS", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                              DICD_GENERATE_ID, &device) &&
        ::SetupDiSetDeviceRegistryPropertyW(devices, &device, SPDRP_HARDWAREID,
                                            reinterpret_cast<const BYTE*>(kFakeHardwareId), sizeof kFakeHardwareId) &&
        SetTextProperty(devices, device, SPDRP_FRIENDLYNAME, friendlyName) &&
        SetTextProperty(devices, device, SPDRP_DEVICEDESC, L"USB Serial Device") &&
        ::SetupDiRegisterDeviceInfo(devices, &device, 0, nullptr, nullptr, nullptr);
    if (plugged) {
        const HKEY key = ::SetupDiCreateDevRegKeyW(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        plugged = key != INVALID_HANDLE_VALUE &&
            ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                             static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (key != INVALID_HANDLE_VALUE) {
            ::RegCloseKey(key);
        }
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    HKEY map = nullptr;
    if (plugged &&
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialMapKey, 0, nullptr, REG_OPTION_VOLATILE,
                          KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &map, nullptr) == ERROR_SUCCESS) {
        plugged = ::RegSetValueExW(map, FreeSerialMapName(map).c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(port.c_str()),
                                   static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        ::RegCloseKey(map);
    }
    if (plugged) {
        AnnouncePort(port, true);
    }
    return plugged;
}

// Removes the fake port `port`, or every fake port when it is empty.
void Unplug(const std::wstring& port)
{
    std::vector<std::wstring> removed;
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, 0);
    if (devices != INVALID_HANDLE_VALUE) {
        for (DWORD index = 0;;) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            if (!::SetupDiEnumDeviceInfo(devices, index, &device)) {
                break;
            }
            wchar_t ids[256] = {};
            const bool fake = ::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_HARDWAREID, nullptr,
                                                                  reinterpret_cast<BYTE*>(ids),
                                                                  sizeof ids - sizeof(wchar_t), nullptr) &&
                std::wstring(ids) == kFakeHardwareId;
            const std::wstring name = fake ? PortNameOf(devices, device).value_or(L"") : L"";
            if (fake && (port.empty() || name == port) && ::SetupDiRemoveDevice(devices, &device)) {
                removed.push_back(name);
                continue;  // the list closed up: the same index is the next device
            }
            ++index;
        }
        ::SetupDiDestroyDeviceInfoList(devices);
    }
    HKEY map = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialMapKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &map) == ERROR_SUCCESS) {
        for (DWORD index = 0;;) {
            wchar_t name[260] = {};
            DWORD nameChars = 260;
            wchar_t data[64] = {};
            DWORD dataBytes = sizeof data - sizeof(wchar_t);
            if (::RegEnumValueW(map, index, name, &nameChars, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                &dataBytes) != ERROR_SUCCESS) {
                break;
            }
            const bool ours = std::wstring(name).rfind(kUsbSerialDevice, 0) == 0 &&
                std::find(removed.begin(), removed.end(), std::wstring(data)) != removed.end();
            if (ours && ::RegDeleteValueW(map, name) == ERROR_SUCCESS) {
                continue;
            }
            ++index;
        }
        ::RegCloseKey(map);
    }
    for (const std::wstring& name : removed) {
        AnnouncePort(name, false);
    }
}

// ---- programs ------------------------------------------------------------------------------------

std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : argument) {
        if (c == L'"') {
            quoted += L'\\';
        }
        quoted += c;
    }
    return quoted + L"\"";
}

// How a program is started: from a console with this one's standard handles and working folder, or
// in a working folder of its own, or as Explorer starts it (no console, no standard handles).
struct StartAs {
    std::wstring folder;  // empty: this one's
    bool alone = false;
};

// Starts the program in this thread's desktop and waits for it; its exit status, or nothing when
// it could not start or did not end in time (then it is ended).
std::optional<DWORD> RunProgram(const std::vector<std::wstring>& command, double seconds, const std::wstring& desktop,
                                const StartAs& as = {})
{
    std::wstring line;
    for (const std::wstring& word : command) {
        line += (line.empty() ? L"" : L" ") + Quoted(word);
    }
    std::wstring desktopName = desktop;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!desktopName.empty()) {
        startup.lpDesktop = desktopName.data();
    }
    DWORD flags = 0;
    if (as.alone) {
        // No console to attach to and no handles to write into.
        ::FreeConsole();
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = nullptr;
        startup.hStdError = nullptr;
        flags |= DETACHED_PROCESS;
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, as.alone ? FALSE : TRUE, flags, nullptr,
                          as.folder.empty() ? nullptr : as.folder.c_str(), &startup, &process)) {
        return std::nullopt;
    }
    std::optional<DWORD> status;
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        status = code;
    } else {
        ::TerminateProcess(process.hProcess, kFailed);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

// ---- commands ------------------------------------------------------------------------------------

struct Context {
    std::vector<std::wstring> args;  // after the command's name
    std::wstring desktop;
};

double Seconds(const std::wstring& text)
{
    return std::wcstod(text.c_str(), nullptr);
}

int Id(const std::wstring& text)
{
    return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

// wait-window TITLE SECONDS: prints the window's rectangle.
int WaitWindow(const Context& c)
{
    const HWND window = WaitForTopLevel(c.args[0], Seconds(c.args[1]));
    if (window == nullptr) {
        return Fail("no window titled \"" + Utf8(c.args[0]) + "\"");
    }
    RECT rect;
    ::GetWindowRect(window, &rect);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return kDone;
}

// gone TITLE SECONDS: the window has gone.
int Gone(const Context& c)
{
    if (!WaitFor(Seconds(c.args[1]), [&] { return FindTopLevel(c.args[0]) == nullptr; })) {
        return Fail("the window \"" + Utf8(c.args[0]) + "\" is still there");
    }
    return kDone;
}

// text TITLE ID: prints the control's text.
int Text(const Context& c)
{
    const HWND window = FindTopLevel(c.args[0]);
    const HWND control = window != nullptr ? FindControl(window, Id(c.args[1])) : nullptr;
    if (control == nullptr) {
        return Fail("no control " + Utf8(c.args[1]) + " in \"" + Utf8(c.args[0]) + "\"");
    }
    std::printf("%s\n", Utf8(TextOf(control)).c_str());
    return kDone;
}

// wait-text TITLE ID TEXT SECONDS: the control shows the text (an empty TEXT: any text but none).
int WaitText(const Context& c)
{
    const std::wstring& wanted = c.args[2];
    std::wstring last;
    const bool shown = WaitFor(Seconds(c.args[3]), [&] {
        const HWND window = FindTopLevel(c.args[0]);
        const HWND control = window != nullptr ? FindControl(window, Id(c.args[1])) : nullptr;
        if (control == nullptr) {
            return false;
        }
        last = TextOf(control);
        return wanted.empty() ? !last.empty() : last == wanted;
    });
    if (!shown) {
        return Fail("control " + Utf8(c.args[1]) + " shows \"" + Utf8(last) + "\", not \"" + Utf8(wanted) + "\"");
    }
    return kDone;
}

// wait-progress TITLE ID PERCENT SECONDS: the bar has reached the percentage of its range.
int WaitProgress(const Context& c)
{
    const long percent = Id(c.args[2]);
    const bool reached = WaitFor(Seconds(c.args[3]), [&] {
        const HWND window = FindTopLevel(c.args[0]);
        const HWND bar = window != nullptr ? FindControl(window, Id(c.args[1])) : nullptr;
        if (bar == nullptr) {
            return false;
        }
        const long position = static_cast<long>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
        const long high = static_cast<long>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
        return high > 0 && position * 100 >= percent * high;
    });
    return reached ? kDone : Fail("bar " + Utf8(c.args[1]) + " did not reach " + Utf8(c.args[2]) + "%");
}

// enabled TITLE ID [SECONDS]: exit 0 when the control is enabled (within the time), 1 when not.
int Enabled(const Context& c)
{
    const double seconds = c.args.size() > 2 ? Seconds(c.args[2]) : 0;
    bool found = false;
    const bool enabled = WaitFor(seconds, [&] {
        const HWND window = FindTopLevel(c.args[0]);
        const HWND control = window != nullptr ? FindControl(window, Id(c.args[1])) : nullptr;
        found = control != nullptr;
        return found && ::IsWindowEnabled(control);
    });
    if (!found) {
        return Fail("no control " + Utf8(c.args[1]));
    }
    return enabled ? kDone : kFailed;
}

// click TITLE ID: presses the button.
int Click(const Context& c)
{
    const HWND window = FindTopLevel(c.args[0]);
    const HWND button = window != nullptr ? FindControl(window, Id(c.args[1])) : nullptr;
    if (button == nullptr) {
        return Fail("no button " + Utf8(c.args[1]) + " in \"" + Utf8(c.args[0]) + "\"");
    }
    ::PostMessageW(::GetParent(button), WM_COMMAND, MAKEWPARAM(Id(c.args[1]), BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return kDone;
}

// page TITLE INDEX: shows the property sheet's page.
int Page(const Context& c)
{
    const HWND window = FindTopLevel(c.args[0]);
    if (window == nullptr) {
        return Fail("no window titled \"" + Utf8(c.args[0]) + "\"");
    }
    ::SendMessageW(window, PSM_SETCURSEL, static_cast<WPARAM>(Id(c.args[1])), 0);
    return kDone;
}

// close TITLE: asks the window to close, as its close box does.
int Close(const Context& c)
{
    const HWND window = FindTopLevel(c.args[0]);
    if (window == nullptr) {
        return Fail("no window titled \"" + Utf8(c.args[0]) + "\"");
    }
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return kDone;
}

// junk TITLE|#HANDLE COUNT: what a hostile program on the desktop could send the window: COUNT
// rounds of the window's private messages (WM_APP+1100 and WM_APP+1101) with junk in wParam and
// lParam: zero, all ones, small numbers (sequence numbers a program could guess), addresses in
// the window's own program (its module and window procedure, and their neighbours) and random
// numbers from a fixed seed. Each is sent and waited for, so the window has handled all of them
// when this returns. #HANDLE names the window by its handle, in decimal.
int Junk(const Context& c)
{
    HWND window = nullptr;
    if (!c.args[0].empty() && c.args[0][0] == L'#') {
        window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(c.args[0].c_str() + 1, nullptr, 10)));
    } else {
        window = FindTopLevel(c.args[0]);
    }
    if (window == nullptr || !::IsWindow(window)) {
        return Fail("no window " + Utf8(c.args[0]));
    }
    const long rounds = std::wcstol(c.args[1].c_str(), nullptr, 10);
    constexpr UINT kPrivateMessages[] = {WM_APP + 1100, WM_APP + 1101};
    constexpr UINT kAnswerMs = 5000;
    const auto module = static_cast<std::uintptr_t>(::GetWindowLongPtrW(window, GWLP_HINSTANCE));
    const auto procedure = static_cast<std::uintptr_t>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    const auto userData = static_cast<std::uintptr_t>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    std::vector<std::uintptr_t> values = {0, 1, 2, 3, static_cast<std::uintptr_t>(-1), 0x10000, 0x7ffe0000};
    for (const std::uintptr_t base : {module, procedure, userData}) {
        for (const std::intptr_t offset : {0, 8, -8, 0x40, 0x1000, -0x1000, 0x10000}) {
            values.push_back(base + static_cast<std::uintptr_t>(offset));
        }
    }
    std::mt19937_64 random(1101);
    int sent = 0;
    int unanswered = 0;
    const auto send = [&](UINT message, std::uintptr_t wParam, std::uintptr_t lParam) {
        DWORD_PTR result = 0;
        ++sent;
        if (!::SendMessageTimeoutW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam),
                                   SMTO_ABORTIFHUNG, kAnswerMs, &result)) {
            ++unanswered;
        }
    };
    for (long round = 0; round < rounds && ::IsWindow(window); ++round) {
        for (const UINT message : kPrivateMessages) {
            const std::uintptr_t sequence = static_cast<std::uintptr_t>(round) + 1;
            send(message, sequence, values[static_cast<std::size_t>(round) % values.size()]);
            send(message, values[static_cast<std::size_t>(round) % values.size()], sequence);
            send(message, random(), random());
        }
    }
    std::printf("%d sent, %d unanswered\n", sent, unanswered);
    return unanswered == 0 ? kDone : Fail(std::to_string(unanswered) + " messages were not answered");
}

// shot FILE TITLE [BOX-CAPTION]: a picture of the window (with the message box over it); an empty
// TITLE stands for the whole desktop.
int Shot(const Context& c)
{
    const HWND window = c.args[1].empty() ? ::GetDesktopWindow() : FindTopLevel(c.args[1]);
    if (window == nullptr) {
        return Fail("no window titled \"" + Utf8(c.args[1]) + "\"");
    }
    RECT area;
    ::GetWindowRect(window, &area);
    if (c.args.size() > 2) {
        const HWND box = FindTopLevel(c.args[2], kMessageBoxClass);
        if (box == nullptr) {
            return Fail("no box captioned \"" + Utf8(c.args[2]) + "\"");
        }
        RECT boxArea;
        ::GetWindowRect(box, &boxArea);
        area = Union(area, boxArea);
    }
    // Let the last changes be painted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return SavePicture(area, c.args[0]) ? kDone : Fail("cannot save " + Utf8(c.args[0]));
}

// answer-box CAPTION TEXT SECONDS [SHOT-FILE SHOT-WINDOW]: waits for the message box with that
// caption, fails when its text is another (TEXT "*": any), else (after a picture of it over the window) presses
// OK (or Yes).
int AnswerBox(const Context& c)
{
    std::optional<BoxSearch> box;
    if (!WaitFor(Seconds(c.args[2]), [&] { return (box = FindBox(c.args[0])).has_value(); })) {
        return Fail("no box captioned \"" + Utf8(c.args[0]) + "\"");
    }
    // The box's text is in place once the box shows. "*" takes any text.
    if (c.args[1] != L"*" && box->text != c.args[1]) {
        return Fail("the box says \"" + Utf8(box->text) + "\", not \"" + Utf8(c.args[1]) + "\"");
    }
    if (c.args.size() > 4) {
        const Context shot{{c.args[3], c.args[4], c.args[0]}, c.desktop};
        if (Shot(shot) != kDone) {
            return kFailed;
        }
    }
    if (!PressBoxButton(box->box, IDOK) && !PressBoxButton(box->box, IDYES)) {
        return Fail("the box has no button to press");
    }
    return WaitFor(Seconds(c.args[2]), [&] { return !::IsWindow(box->box); }) ? kDone : Fail("the box did not go away");
}

// no-box CAPTION SECONDS: no message box with that caption shows within the time.
int NoBox(const Context& c)
{
    std::optional<BoxSearch> box;
    if (WaitFor(Seconds(c.args[1]), [&] { return (box = FindBox(c.args[0])).has_value(); })) {
        return Fail("a box captioned \"" + Utf8(c.args[0]) + "\" says \"" + Utf8(box->text) + "\"");
    }
    return kDone;
}

struct ChildText {
    std::wstring text;
    bool found = false;
};

BOOL CALLBACK MatchChildText(HWND child, LPARAM lParam)
{
    auto* wanted = reinterpret_cast<ChildText*>(lParam);
    wanted->found = ::IsWindowVisible(child) && TextOf(child) == wanted->text;
    return wanted->found ? FALSE : TRUE;
}

BOOL CALLBACK MatchDialogShowing(HWND window, LPARAM lParam)
{
    auto* wanted = reinterpret_cast<ChildText*>(lParam);
    if (::IsWindowVisible(window) && ClassOf(window) == kMessageBoxClass) {
        ::EnumChildWindows(window, MatchChildText, lParam);
    }
    return wanted->found ? FALSE : TRUE;
}

// wait-dialog-text TEXT SECONDS: a dialog shows the text (a dialog without a caption, such as the
// replug dialog, is found by what it says).
int WaitDialogText(const Context& c)
{
    ChildText wanted{c.args[0], false};
    const bool shown = WaitFor(Seconds(c.args[1]), [&] {
        wanted.found = false;
        ::EnumWindows(MatchDialogShowing, reinterpret_cast<LPARAM>(&wanted));
        return wanted.found;
    });
    return shown ? kDone : Fail("no dialog says \"" + Utf8(c.args[0]) + "\"");
}

// run SECONDS PROGRAM ARGS...: starts the program in the desktop; exits with its status.
int Run(const Context& c)
{
    const std::vector<std::wstring> command(c.args.begin() + 1, c.args.end());
    const std::optional<DWORD> status = RunProgram(command, Seconds(c.args[0]), c.desktop);
    if (!status) {
        return Fail("\"" + Utf8(c.args[1]) + "\" did not start or did not end in time");
    }
    std::printf("exit %lu\n", *status);
    return static_cast<int>(*status);
}

// run-in FOLDER SECONDS PROGRAM ARGS...: the same, with FOLDER as the program's working folder.
int RunIn(const Context& c)
{
    const std::vector<std::wstring> command(c.args.begin() + 2, c.args.end());
    const std::optional<DWORD> status = RunProgram(command, Seconds(c.args[1]), c.desktop, {c.args[0], false});
    if (!status) {
        return Fail("\"" + Utf8(c.args[2]) + "\" did not start or did not end in time");
    }
    std::printf("exit %lu\n", *status);
    return static_cast<int>(*status);
}

// run-alone SECONDS PROGRAM ARGS...: the same, started as from Explorer: without a console and
// without standard handles. Says nothing itself but why it failed; exits with the program's status.
int RunAlone(const Context& c)
{
    const std::vector<std::wstring> command(c.args.begin() + 1, c.args.end());
    const std::optional<DWORD> status = RunProgram(command, Seconds(c.args[0]), c.desktop, {{}, true});
    return status ? static_cast<int>(*status) : kFailed;
}

// plug PORT [foreign]: a fake unit port (or a foreign USB serial device) on PORT, announced to the
// windows of the desktop. unplug [PORT]: that fake port, or all of them.
int PlugCommand(const Context& c)
{
    const bool foreign = c.args.size() > 1 && c.args[1] == L"foreign";
    Unplug(c.args[0]);
    return Plug(c.args[0], foreign) ? kDone : Fail("cannot register a port for " + Utf8(c.args[0]));
}

int UnplugCommand(const Context& c)
{
    Unplug(c.args.empty() ? std::wstring() : c.args[0]);
    return kDone;
}

struct Command {
    const wchar_t* name;
    std::size_t arguments;  // at least
    int (*run)(const Context&);
};

const Command kCommands[] = {
    {L"wait-window", 2, WaitWindow},
    {L"gone", 2, Gone},
    {L"text", 2, Text},
    {L"wait-text", 4, WaitText},
    {L"wait-progress", 4, WaitProgress},
    {L"enabled", 2, Enabled},
    {L"click", 2, Click},
    {L"page", 2, Page},
    {L"close", 1, Close},
    {L"junk", 2, Junk},
    {L"shot", 2, Shot},
    {L"answer-box", 3, AnswerBox},
    {L"no-box", 2, NoBox},
    {L"wait-dialog-text", 2, WaitDialogText},
    {L"run", 2, Run},
    {L"run-in", 3, RunIn},
    {L"run-alone", 2, RunAlone},
    {L"plug", 1, PlugCommand},
    {L"unplug", 0, UnplugCommand},
};

int Usage()
{
    std::fprintf(stderr, "usage: vek-gui-driver [--desktop NAME] COMMAND ARGS... (see gui_driver.cpp)\n");
    return kUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Plain line ends for the scripts that read what it prints.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::wstring> words(argv + 1, argv + argc);
    Context context;
    if (words.size() >= 2 && words[0] == L"--desktop") {
        context.desktop = words[1];
        words.erase(words.begin(), words.begin() + 2);
        // This thread looks for windows in that desktop; it has made no window yet. The desktop
        // comes up with the first program started in it.
        HDESK desktop = nullptr;
        WaitFor(kDesktopUpSeconds,
                [&] { return (desktop = ::OpenDesktopW(context.desktop.c_str(), 0, FALSE, GENERIC_ALL)) != nullptr; });
        if (desktop == nullptr || !::SetThreadDesktop(desktop)) {
            return Fail("cannot enter the desktop " + Utf8(context.desktop));
        }
    }
    if (words.empty()) {
        return Usage();
    }
    for (const Command& command : kCommands) {
        if (words[0] == command.name) {
            context.args.assign(words.begin() + 1, words.end());
            if (context.args.size() < command.arguments) {
                return Usage();
            }
            const int status = command.run(context);
            std::fflush(stdout);
            return status;
        }
    }
    return Usage();
}
