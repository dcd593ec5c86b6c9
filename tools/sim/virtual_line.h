#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "device/serial_port.h"

namespace vsim {

// The cable between a unit inside the test process and the PC's port object: a byte queue each
// way and the plug. Every plug-in begins a new connection; a port opened on an earlier one stays
// dead, as a real port's handle does once its unit was unplugged. All members are thread-safe.
class VirtualLine {
public:
    using Connection = std::uint64_t;

    explicit VirtualLine(std::string portName);

    const std::string& PortName() const { return m_portName; }

    // The PC's side. One port holds the line at a time, as the port is opened exclusively;
    // *connection receives the plug-in the port was opened on.
    SerialError OpenFromPc(const std::string& name, Connection* connection);
    void CloseFromPc(Connection connection);
    // Waits up to `timeout` for the first byte, then takes what is there, at most `size` bytes.
    // >0 bytes, 0 on time-out, -1 with *error when the connection is dead.
    int ReadFromUnit(Connection connection, std::uint8_t* buffer, int size, std::chrono::milliseconds timeout,
                     SerialError* error);
    SerialError WriteToUnit(Connection connection, const std::uint8_t* data, int size);
    // Waits up to `timeout` until bytes from the unit wait or the connection is dead, taking none.
    bool WaitForUnit(Connection connection, std::chrono::milliseconds timeout);

    // The unit's side. Waits until the PC has sent bytes while plugged in and takes them all;
    // false once the line is shut for good.
    bool TakeFromPc(std::vector<std::uint8_t>* bytes, Connection* connection);
    // Bytes for a connection that has ended are lost with it.
    void SendToPc(Connection connection, const std::string& bytes);
    // Waits `delay`; false as soon as the connection ends.
    bool PauseWhileConnected(Connection connection, std::chrono::milliseconds delay);
    bool Connected(Connection connection) const;

    // The plug. Unplugging ends the connection and loses whatever was on its way either way.
    void Unplug();
    void PlugIn();
    bool Plugged() const;
    // The unit is gone for good: nothing opens any more and its thread is let go.
    void Shutdown();

private:
    bool ConnectedLocked(Connection connection) const;

    const std::string m_portName;
    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    bool m_plugged = true;
    bool m_shut = false;
    Connection m_connection = 1;
    bool m_held = false;  // a port has the current connection open
    std::deque<std::uint8_t> m_toPc;
    std::deque<std::uint8_t> m_toUnit;
};

}  // namespace vsim
