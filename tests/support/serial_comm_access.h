#pragma once
#include <cstdint>

#include "device/serial_comm.h"

// What only tests may reach inside the link: the parser's command objects, to see which replies
// the reader handed over, and the reader's first handling of the unit's bytes with its ring.
class SerialCommTestAccess {
public:
    static ReplyParser& Parser(CSerialComm& serial) { return serial.m_parser; }

    // Takes n bytes as the reader thread does after a read. Only while no reader thread runs.
    static void ReceiveChunk(CSerialComm& serial, const std::uint8_t* chunk, int n) { serial.ReceiveChunk(chunk, n); }

    // The ring as after `index` bytes went through it and were all consumed (0 <= index < 5000).
    static void EmptyRingAt(CSerialComm& serial, int index)
    {
        serial.InitBuffers();
        serial.m_nReadPos = index;
        serial.m_nWritePos = index;
    }

    static int ReadPos(const CSerialComm& serial) { return serial.m_nReadPos; }
    static int WritePos(const CSerialComm& serial) { return serial.m_nWritePos; }
    static int UnconsumedCount(const CSerialComm& serial) { return serial.UnconsumedCount(); }
    // The unconsumed byte at a logical position (0 = the first unconsumed one).
    static std::uint8_t Unconsumed(const CSerialComm& serial, int logical) { return serial.RingAt(logical); }
};
