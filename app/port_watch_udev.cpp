#include "app/port_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <libudev.h>
#include <unistd.h>

#include "device/port_discovery_sysfs.h"

// udev's monitor for the tty subsystem: its events come after udev has handled the device (its
// node and access rights are there), which is when discovery can list it.
struct PortWatch::DeviceEvents {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;

    ~DeviceEvents()
    {
        delete notifier;
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        if (context != nullptr) {
            udev_unref(context);
        }
    }

    bool Open()
    {
        context = udev_new();
        if (context == nullptr) {
            return false;
        }
        monitor = udev_monitor_new_from_netlink(context, "udev");
        return monitor != nullptr && udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) >= 0 &&
            udev_monitor_enable_receiving(monitor) >= 0 && udev_monitor_get_fd(monitor) >= 0;
    }

    // Takes every event waiting (the socket does not block); true when there was one.
    bool Drain()
    {
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
            udev_device_unref(device);
            any = true;
        }
        return any;
    }
};

namespace {

// Where udev's daemon runs, it has made its control socket. Without the daemon (a container, a
// minimal system) its monitor stays silent, as the kernel's own events reach only the daemon.
constexpr const char* kUdevControl = "/run/udev/control";

}  // namespace

PortWatch::PortWatch(QObject* parent) : QObject(parent)
{
    // Events say nothing about a tree other than the system's own.
    if (SysfsRoot() == std::filesystem::path("/sys") && ::access(kUdevControl, F_OK) == 0) {
        auto events = std::make_unique<DeviceEvents>();
        if (events->Open()) {
            events->notifier = new QSocketNotifier(udev_monitor_get_fd(events->monitor), QSocketNotifier::Read, this);
            connect(events->notifier, &QSocketNotifier::activated, this, [this] {
                if (m_events->Drain()) {
                    emit PortsMayHaveChanged();
                }
            });
            m_events = std::move(events);
            return;
        }
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &PortWatch::PortsMayHaveChanged);
    m_poll->start(kPollPeriod);
}

PortWatch::~PortWatch() = default;
