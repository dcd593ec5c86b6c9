/*
 * An in-process serial line between a PC side and the unit's thread, guarded by one mutex with a
 * condition variable that every change notifies. WriteToUnit fills the unit-bound queue, which
 * TakeFromPc drains whole; SendToPc fills the PC-bound queue, which ReadFromUnit drains. Each
 * PlugIn raises a connection number that callers pass back, and a call with an older number fails
 * or is dropped, so an old connection's bytes never reach a new one. Shutdown is final: it ends
 * TakeFromPc and blocks any later plug-in.
 */
#include "tools/sim/virtual_line.h"

#include <algorithm>

namespace vsim {

VirtualLine::VirtualLine(std::string portName) : m_portName(std::move(portName)) {}

// The caller must hold m_mutex.
bool VirtualLine::ConnectedLocked(Connection connection) const
{
    return m_plugged && !m_shut && connection == m_connection;
}

bool VirtualLine::Connected(Connection connection) const
{
    std::lock_guard lock(m_mutex);
    return ConnectedLocked(connection);
}

SerialError VirtualLine::OpenFromPc(const std::string& name, Connection* connection)
{
    std::lock_guard lock(m_mutex);
    // NotFound for a wrong name or an unplugged line; Busy while another open holds it, so only
    // one PC side at a time.
    if (name != m_portName || !m_plugged || m_shut) {
        return SerialError::NotFound;
    }
    if (m_held) {
        return SerialError::Busy;
    }
    m_held = true;
    *connection = m_connection;
    return SerialError::None;
}

void VirtualLine::CloseFromPc(Connection connection)
{
    std::lock_guard lock(m_mutex);
    // A close with an older connection number leaves a newer holder in place.
    if (connection == m_connection) {
        m_held = false;
    }
}

int VirtualLine::ReadFromUnit(Connection connection, std::uint8_t* buffer, int size, std::chrono::milliseconds timeout,
                              SerialError* error)
{
    std::unique_lock lock(m_mutex);
    // The wait ends on data, disconnection or time-out; a time-out with nothing queued returns 0,
    // not an error.
    m_changed.wait_for(lock, timeout, [&] { return !ConnectedLocked(connection) || !m_toPc.empty(); });
    if (!ConnectedLocked(connection)) {
        *error = SerialError::Unplugged;
        return -1;
    }
    // A negative size is read as 0.
    const auto count = std::min(m_toPc.size(), static_cast<std::size_t>(std::max(size, 0)));
    std::copy_n(m_toPc.begin(), count, buffer);
    m_toPc.erase(m_toPc.begin(), m_toPc.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(count);
}

bool VirtualLine::WaitForUnit(Connection connection, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return !ConnectedLocked(connection) || !m_toPc.empty(); });
}

SerialError VirtualLine::WriteToUnit(Connection connection, const std::uint8_t* data, int size)
{
    {
        std::lock_guard lock(m_mutex);
        if (!ConnectedLocked(connection)) {
            return SerialError::Unplugged;
        }
        m_toUnit.insert(m_toUnit.end(), data, data + std::max(size, 0));
    }
    m_changed.notify_all();
    return SerialError::None;
}

bool VirtualLine::TakeFromPc(std::vector<std::uint8_t>* bytes, Connection* connection)
{
    std::unique_lock lock(m_mutex);
    // Waits without time-out; the connection handed back is the current one, which the unit passes
    // to SendToPc so its replies are dropped if the line is replugged before they go out.
    m_changed.wait(lock, [&] { return m_shut || (m_plugged && !m_toUnit.empty()); });
    if (m_shut) {
        return false;
    }
    bytes->assign(m_toUnit.begin(), m_toUnit.end());
    m_toUnit.clear();
    *connection = m_connection;
    return true;
}

void VirtualLine::SendToPc(Connection connection, const std::string& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (!ConnectedLocked(connection)) {
            return;
        }
        m_toPc.insert(m_toPc.end(), bytes.begin(), bytes.end());
    }
    m_changed.notify_all();
}

bool VirtualLine::PauseWhileConnected(Connection connection, std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    // True only when the whole delay passed while still connected; an unplug ends it early with
    // false.
    m_changed.wait_for(lock, delay, [&] { return !ConnectedLocked(connection); });
    return ConnectedLocked(connection);
}

void VirtualLine::Unplug()
{
    {
        std::lock_guard lock(m_mutex);
        // The connection number stays; the next PlugIn raises it, which shuts out handles from
        // this connection.
        m_plugged = false;
        m_held = false;
        m_toPc.clear();
        m_toUnit.clear();
    }
    m_changed.notify_all();
}

void VirtualLine::PlugIn()
{
    {
        std::lock_guard lock(m_mutex);
        // Plugging in a plugged line changes nothing, so open handles stay valid.
        if (m_plugged || m_shut) {
            return;
        }
        m_plugged = true;
        ++m_connection;
    }
    m_changed.notify_all();
}

bool VirtualLine::Plugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged && !m_shut;
}

void VirtualLine::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shut = true;
        m_held = false;
        m_toPc.clear();
        m_toUnit.clear();
    }
    m_changed.notify_all();
}

}  // namespace vsim
