#pragma once
#include <atomic>

#include "device/serial_port.h"

// A serial port's last failure, as both backends keep it: written by the thread whose call failed,
// read by any. A removed unit (Unplugged) stays recorded until the port is opened again: no later,
// passing error hides it, and forgetting the passing errors keeps it.
class SerialErrorRecord {
public:
    // Records the failure unless the unit has gone; returns it, for `return Fail(...)`.
    SerialError Record(SerialError error)
    {
        SerialError recorded = m_last.load();
        while (recorded != SerialError::Unplugged && !m_last.compare_exchange_weak(recorded, error)) {
        }
        return error;
    }
    // Forgets a passing error; Unplugged stays.
    void ForgetPassing()
    {
        SerialError recorded = m_last.load();
        while (recorded != SerialError::Unplugged && !m_last.compare_exchange_weak(recorded, SerialError::None)) {
        }
    }
    // A new handle: what failed on the old one is history.
    void Reset() { m_last.store(SerialError::None); }
    SerialError Last() const { return m_last.load(); }

private:
    std::atomic<SerialError> m_last{SerialError::None};
};
