/*
 * Implements SerialPort over a VirtualLine shared with the unit. Open gets a connection id from
 * the line, and Read, Write and WaitForInput pass that id on each call. m_open gates every
 * operation, and each failure is stored in m_lastError for LastError and ClearError.
 */
#include "tools/sim/in_process_port.h"

namespace vsim {

InProcessPort::InProcessPort(std::shared_ptr<VirtualLine> line) : m_line(std::move(line)) {}

InProcessPort::~InProcessPort()
{
    Close();
}

SerialError InProcessPort::Open(const std::string& name)
{
    // Any earlier connection is released before a new one is requested.
    Close();
    const SerialError result = m_line->OpenFromPc(name, &m_connection);
    m_lastError.store(result);
    m_open.store(result == SerialError::None);
    return result;
}

void InProcessPort::Close()
{
    // exchange makes repeated Close calls, including the destructor's, call CloseFromPc once per
    // open.
    if (m_open.exchange(false)) {
        m_line->CloseFromPc(m_connection);
    }
}

bool InProcessPort::WaitForInput(std::chrono::milliseconds timeout)
{
    // A closed port returns true at once, so a caller waiting for input goes on to Read and gets
    // NotOpen.
    return !m_open.load() || m_line->WaitForUnit(m_connection, timeout);
}

void InProcessPort::ClearError()
{
    SerialError recorded = m_lastError.load();
    // Resets the error to None unless it is Unplugged; a failed exchange reloads the current value
    // into recorded, so the loop retries after a spurious failure or a concurrent change.
    while (recorded != SerialError::Unplugged && !m_lastError.compare_exchange_weak(recorded, SerialError::None)) {
    }
}

int InProcessPort::Read(std::uint8_t* buffer, int size, std::chrono::milliseconds timeout)
{
    if (!m_open.load()) {
        m_lastError.store(SerialError::NotOpen);
        return -1;
    }
    SerialError error = SerialError::None;
    const int got = m_line->ReadFromUnit(m_connection, buffer, size, timeout, &error);
    // Only a negative result records the error; a count of 0 leaves LastError as it was.
    if (got < 0) {
        m_lastError.store(error);
    }
    return got;
}

bool InProcessPort::Write(const std::uint8_t* data, int size)
{
    if (!m_open.load()) {
        m_lastError.store(SerialError::NotOpen);
        return false;
    }
    const SerialError error = m_line->WriteToUnit(m_connection, data, size);
    if (error != SerialError::None) {
        m_lastError.store(error);
        return false;
    }
    return true;
}

}  // namespace vsim
