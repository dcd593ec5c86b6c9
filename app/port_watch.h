#pragma once
#include <QObject>

#include <chrono>
#include <memory>

class QTimer;

// Tells the window when the unit ports may have changed: a serial device came or went. It listens
// to the system's device events where it can (port_watch_udev.cpp: udev's events of the tty
// subsystem). Where there are none to be had (no udev daemon, or discovery reads another tree than
// /sys, as the tests' fake one does) it looks every kPollPeriod instead; a scan of the ports is
// cheap.
class PortWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollPeriod{1000};

    explicit PortWatch(QObject* parent = nullptr);
    ~PortWatch() override;

    // True when device events are watched, false when it polls.
    bool WatchesDeviceEvents() const { return m_events != nullptr; }

signals:
    void PortsMayHaveChanged();

private:
    struct DeviceEvents;
    std::unique_ptr<DeviceEvents> m_events;
    QTimer* m_poll = nullptr;
};
