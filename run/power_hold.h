#pragma once
#include <string>
#include <thread>

// The platform's means of keeping the computer awake and its session up: the Win32 program's
// execution state and shutdown block reason (app_win32/power_hold_win32.cpp), logind's inhibitor
// lock in the Qt program (app/power_hold_dbus.cpp). Used on the window's thread only.
class SystemPowerHold {
public:
    virtual ~SystemPowerHold() = default;
    // Asks the system not to sleep, and not to end the session or shut down, giving `reason` (UTF-8)
    // to show to the user who tries. False when the system could not be asked; the work then goes
    // on without the hold.
    virtual bool Acquire(const std::string& reason) = 0;
    // Gives the hold up again; nothing when none is held.
    virtual void Release() = 0;
};

// Sleep, logoff or a restart in the middle of device work can leave the unit without its database.
// So while the window's control lock is on (a device run from its start to its end, the replug
// wait included) the system is held awake and up: one hold for each stretch of device work, given
// up when the lock comes off or the window goes. The window tells it each change of its lock; a
// repeated lock or unlock changes nothing, and a hold the system refused is not asked for again
// until the next stretch.
class DeviceWorkPowerRule {
public:
    explicit DeviceWorkPowerRule(SystemPowerHold& hold);
    ~DeviceWorkPowerRule();
    DeviceWorkPowerRule(const DeviceWorkPowerRule&) = delete;
    DeviceWorkPowerRule& operator=(const DeviceWorkPowerRule&) = delete;

    // The control lock went on (true) or off (false).
    void OnControlLock(bool locked);
    // Device work runs: the window refuses to let the session end.
    bool DeviceWork() const { return m_bDeviceWork; }
    // The system has granted the hold for this stretch.
    bool Holding() const { return m_bHolding; }

private:
    void AssertWindowThread() const;

    SystemPowerHold& m_hold;
    [[maybe_unused]] const std::thread::id m_windowThread;
    bool m_bDeviceWork = false;
    bool m_bHolding = false;
};
