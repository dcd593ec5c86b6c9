#include "run/power_hold.h"

#include <cassert>

#include "text/catalogue.h"

DeviceWorkPowerRule::DeviceWorkPowerRule(SystemPowerHold& hold)
    : m_hold(hold), m_windowThread(std::this_thread::get_id())
{}

DeviceWorkPowerRule::~DeviceWorkPowerRule()
{
    // A window closed during device work (its runs cancelled) gives the hold up with it.
    if (m_bHolding) {
        m_hold.Release();
    }
}

void DeviceWorkPowerRule::AssertWindowThread() const
{
    // The platform's hold belongs to the thread that took it (the execution state of a Windows
    // thread), so it is taken and given up on the window's thread, whichever thread locked.
    assert(std::this_thread::get_id() == m_windowThread);
}

void DeviceWorkPowerRule::OnControlLock(bool locked)
{
    AssertWindowThread();
    if (locked == m_bDeviceWork) {
        return;
    }
    m_bDeviceWork = locked;
    if (locked) {
        m_bHolding = m_hold.Acquire(Text(TextId::DeviceWorkReason));
    } else if (m_bHolding) {
        m_bHolding = false;
        m_hold.Release();
    }
}
