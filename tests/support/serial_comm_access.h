#pragma once
#include "device/serial_comm.h"

// What only tests may reach inside the link: the parser's command objects, to see which replies
// the reader handed over.
class SerialCommTestAccess {
public:
    static ReplyParser& Parser(CSerialComm& serial) { return serial.m_parser; }
};
