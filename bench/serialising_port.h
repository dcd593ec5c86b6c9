#pragma once
// A port model for the transfer benchmark: another port's I/O serialised the way Windows
// serialises the I/O of a synchronous handle. Read and Write hold one lock per port for their whole
// call, a read's wait for its first byte included, so a write from the worker waits until a
// reader's read returns, as it did when the Windows backend's reader sat in ReadFile. Waiting for
// input (WaitForInput) holds nothing on any backend (the Windows one looks at the driver's queue
// with no read pending), so it is the wrapped port's own. Through this model the benchmark shows on
// any machine what a reader that waited inside Read would cost on Windows.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "device/serial_port.h"

namespace bench {

class SerialisingPort final : public SerialPort {
public:
    explicit SerialisingPort(std::unique_ptr<SerialPort> port) : m_port(std::move(port)) {}

    SerialError Open(const std::string& name) override { return m_port->Open(name); }
    void Close() override { m_port->Close(); }
    bool IsOpen() const override { return m_port->IsOpen(); }

    bool WaitForInput(std::chrono::milliseconds timeout) override { return m_port->WaitForInput(timeout); }
    int Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout) override
    {
        std::lock_guard<std::mutex> handle(m_handle);
        return m_port->Read(buffer, size, timeout);
    }
    bool Write(const std::uint8_t* data, int size) override
    {
        std::lock_guard<std::mutex> handle(m_handle);
        return m_port->Write(data, size);
    }
    void PurgeTransmit() override
    {
        std::lock_guard<std::mutex> handle(m_handle);
        m_port->PurgeTransmit();
    }
    void ClearError() override
    {
        std::lock_guard<std::mutex> handle(m_handle);
        m_port->ClearError();
    }
    SerialError LastError() const override { return m_port->LastError(); }

private:
    std::unique_ptr<SerialPort> m_port;
    std::mutex m_handle;  // the handle's I/O: one call at a time
};

}  // namespace bench
