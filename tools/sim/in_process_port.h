#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/serial_port.h"
#include "tools/sim/virtual_line.h"

namespace vsim {

// The PC's port to a unit inside the same process: it reads and writes the unit's line instead
// of a device. A write is complete as soon as it returns, since no driver queue lies between.
class InProcessPort : public SerialPort {
public:
    explicit InProcessPort(std::shared_ptr<VirtualLine> line);
    ~InProcessPort() override;
    InProcessPort(const InProcessPort&) = delete;
    InProcessPort& operator=(const InProcessPort&) = delete;

    SerialError Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override { return m_open.load(); }
    bool WaitForInput(std::chrono::milliseconds timeout) override;
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override;
    bool Write(const std::uint8_t* data, int size) override;
    void PurgeTransmit() override {}
    // A connection that ended stays Unplugged, as a real port's handle does.
    void ClearError() override;
    SerialError LastError() const override { return m_lastError.load(); }

private:
    std::shared_ptr<VirtualLine> m_line;
    std::atomic<bool> m_open{false};
    // Set by Open, read by Read and Write, which never run alongside Open or Close.
    VirtualLine::Connection m_connection = 0;
    std::atomic<SerialError> m_lastError{SerialError::None};
};

}  // namespace vsim
