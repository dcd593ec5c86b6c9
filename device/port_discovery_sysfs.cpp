#include "device/port_discovery_sysfs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "device/port_name_order.h"

namespace fs = std::filesystem;

namespace {

// The unit's main microcontroller names its USB device; compared at the start, case-sensitive.
constexpr std::string_view kUnitProductPrefix = "AT32UC3";

std::string ErrorText(const char* what, const std::error_code& ec)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s failed. (err=%lx)", what, static_cast<unsigned long>(ec.value()));
    return text;
}

std::optional<std::string> ReadAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

bool IsFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A USB device (not one of its interfaces) has idVendor and sits on bus usb.
bool IsUsbDevice(const fs::path& dir)
{
    if (!IsFile(dir / "idVendor")) {
        return false;
    }
    std::error_code ec;
    const fs::path bus = fs::read_symlink(dir / "subsystem", ec);
    return !ec && bus.filename() == "usb";
}

// The product string of the USB device nearest above the tty's device, if there is one. The tty's
// device is a USB interface (CDC-ACM) or a port device below one (USB-to-serial drivers).
std::optional<std::string> UsbProductOf(const fs::path& ttyEntry, const fs::path& stopAt)
{
    std::error_code ec;
    const fs::path device = fs::canonical(ttyEntry / "device", ec);
    if (ec) {
        return std::nullopt;  // virtual terminals have no device
    }
    for (fs::path dir = device; dir != stopAt && dir != dir.parent_path(); dir = dir.parent_path()) {
        if (IsUsbDevice(dir)) {
            return ReadAttribute(dir / "product");  // a device without a product string is no unit
        }
    }
    return std::nullopt;
}

}  // namespace

PortScan ScanPorts(const fs::path& sysfsRoot)
{
    PortScan scan;
    const fs::path classTty = sysfsRoot / "class" / "tty";
    std::error_code ec;
    fs::directory_iterator it(classTty, ec);
    if (ec) {
        if (ec != std::errc::no_such_file_or_directory) {
            scan.error = ErrorText("opendir", ec);
        }
        return scan;
    }
    std::error_code rootEc;
    const fs::path stopAt = fs::canonical(sysfsRoot, rootEc);
    // A failed step leaves the iterator at its end with ec set.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::optional<std::string> product = UsbProductOf(it->path(), stopAt);
        if (product && product->starts_with(kUnitProductPrefix)) {
            scan.ports.push_back(it->path().filename().string());
        }
    }
    if (ec) {
        scan.error = ErrorText("readdir", ec);
    }
    std::sort(scan.ports.begin(), scan.ports.end(), PortNameLess);
    return scan;
}

PortScan ScanPorts()
{
    return ScanPorts(SysfsRoot());
}

bool IsUsbSerialPresent(const fs::path& sysfsRoot)
{
    return !ScanPorts(sysfsRoot).ports.empty();
}

bool IsUsbSerialPresent()
{
    return IsUsbSerialPresent(SysfsRoot());
}

fs::path SysfsRoot()
{
    const char* root = std::getenv("VEK_SYSFS_ROOT");
    return (root != nullptr && *root != '\0') ? fs::path(root) : fs::path("/sys");
}
