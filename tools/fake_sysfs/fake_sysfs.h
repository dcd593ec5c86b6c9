#pragma once
// A miniature of the kernel's /sys layout for serial ports under a chosen root, so that port
// discovery can be exercised without hardware. Header-only; nothing here throws.
//
//   root/devices/pci0000:00/0000:00:14.0/usb1/                    host controller's root hub
//   root/devices/pci0000:00/0000:00:14.0/usb1/1-N/                USB device: idVendor, idProduct,
//                                                                   product, manufacturer
//   root/devices/pci0000:00/0000:00:14.0/usb1/1-N/1-N:1.0/        interface: bInterfaceNumber
//   root/devices/pci0000:00/0000:00:14.0/usb1/1-N/1-N:1.0/tty/NAME/   device -> ../../../1-N:1.0
//   root/devices/platform/serial8250/tty/NAME/                    a plain UART without USB parent
//   root/class/tty/NAME -> ../../devices/.../tty/NAME
//   every device's subsystem -> root/bus/usb, root/bus/platform or root/class/tty
// All links are relative, as the kernel makes them, so a tree can be moved or copied.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fakesys {

namespace fs = std::filesystem;

// The root hub all fake USB devices hang off.
inline fs::path UsbHostDir(const fs::path& root)
{
    return root / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
}

namespace detail {

inline bool WriteAttribute(const fs::path& file, const std::string& value)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << value << '\n';
    return static_cast<bool>(out);
}

// A link at `link` to `target`, written relative to the link's folder.
inline bool RelativeLink(const fs::path& target, const fs::path& link)
{
    std::error_code ec;
    fs::create_directory_symlink(target.lexically_relative(link.parent_path()), link, ec);
    return !ec;
}

inline bool MakeDir(const fs::path& dir)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    return !ec;
}

inline bool LinkExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// The folders every tree has, and the root hub (a USB device itself, on bus usb).
inline bool EnsureSkeleton(const fs::path& root)
{
    const fs::path hub = UsbHostDir(root);
    if (!MakeDir(root / "class" / "tty") || !MakeDir(root / "bus" / "usb") || !MakeDir(root / "bus" / "platform") ||
        !MakeDir(hub)) {
        return false;
    }
    if (LinkExists(hub / "subsystem")) {
        return true;
    }
    return WriteAttribute(hub / "idVendor", "1d6b") && WriteAttribute(hub / "idProduct", "0002") &&
        WriteAttribute(hub / "product", "xHCI Host Controller") &&
        RelativeLink(root / "bus" / "usb", hub / "subsystem");
}

// The tty folder below `parent`, its links, and its entry in class/tty.
inline bool AddTtyUnder(const fs::path& root, const fs::path& parent, const std::string& name)
{
    const fs::path tty = parent / "tty" / name;
    return MakeDir(tty) && WriteAttribute(tty / "dev", "166:0") && RelativeLink(parent, tty / "device") &&
        RelativeLink(root / "class" / "tty", tty / "subsystem") && RelativeLink(tty, root / "class" / "tty" / name);
}

}  // namespace detail

// Adds a CDC-ACM tty NAME on a USB device whose product string is PRODUCT.
inline bool AddUsbTty(const fs::path& root, const std::string& name, const std::string& product)
{
    if (name.empty() || !detail::EnsureSkeleton(root) || detail::LinkExists(root / "class" / "tty" / name)) {
        return false;
    }
    // Each unit gets the next free hub port, as plugging in one more device would.
    int port = 1;
    std::error_code ec;
    while (fs::exists(UsbHostDir(root) / ("1-" + std::to_string(port)), ec)) {
        ++port;
    }
    const std::string deviceName = "1-" + std::to_string(port);
    const fs::path device = UsbHostDir(root) / deviceName;
    const fs::path interface = device / (deviceName + ":1.0");
    return detail::MakeDir(interface) && detail::WriteAttribute(device / "idVendor", "1234") &&
        detail::WriteAttribute(device / "idProduct", "5678") && detail::WriteAttribute(device / "product", product) &&
        detail::WriteAttribute(device / "manufacturer", "Test Maker") &&
        detail::RelativeLink(root / "bus" / "usb", device / "subsystem") &&
        detail::WriteAttribute(interface / "bInterfaceNumber", "00") &&
        detail::WriteAttribute(interface / "bInterfaceClass", "02") &&
        detail::RelativeLink(root / "bus" / "usb", interface / "subsystem") &&
        detail::AddTtyUnder(root, interface, name);
}

// e.g. ttyS0, no USB parent
inline bool AddPlainTty(const fs::path& root, const std::string& name)
{
    if (name.empty() || !detail::EnsureSkeleton(root) || detail::LinkExists(root / "class" / "tty" / name)) {
        return false;
    }
    const fs::path uart = root / "devices" / "platform" / "serial8250";
    if (!detail::MakeDir(uart)) {
        return false;
    }
    if (!detail::LinkExists(uart / "subsystem") &&
        !detail::RelativeLink(root / "bus" / "platform", uart / "subsystem")) {
        return false;
    }
    return detail::AddTtyUnder(root, uart, name);
}

// Unplugs NAME: removes its class/tty entry, and its whole USB device when it has one.
inline bool RemoveTty(const fs::path& root, const std::string& name)
{
    const fs::path entry = root / "class" / "tty" / name;
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry, ec);
    if (ec) {
        return false;
    }
    const fs::path tty = (entry.parent_path() / target).lexically_normal();
    const fs::path usbDevice = tty.parent_path().parent_path().parent_path();
    const bool onUsb = usbDevice.parent_path() == UsbHostDir(root).lexically_normal();
    fs::remove(entry, ec);
    if (ec) {
        return false;
    }
    fs::remove_all(onUsb ? usbDevice : tty, ec);
    return !ec;
}

}  // namespace fakesys
