/*
 * Runs a UnitEngine on its own thread, fed through a shared VirtualLine. The thread started in the
 * constructor takes the PC's bytes, hands them to Receive and then ProcessInputs, and replies go
 * back on the connection the bytes came from. The destructor shuts the line down before joining,
 * and Run's loop ends when TakeFromPc returns false.
 */
#include "tools/sim/in_process_unit.h"

#include <vector>

#include "tools/sim/in_process_port.h"

namespace vsim {

InProcessUnit::InProcessUnit(SimConfig config, std::string portName)
    : UnitEngine(std::move(config)), m_line(std::make_shared<VirtualLine>(std::move(portName)))
{
    // Started in the body, after m_line is built, because Run uses the line from its first step.
    m_thread = std::thread([this] { Run(); });
}

InProcessUnit::~InProcessUnit()
{
    m_line->Shutdown();
    m_thread.join();
}

std::unique_ptr<SerialPort> InProcessUnit::MakePort() const
{
    return std::make_unique<InProcessPort>(m_line);
}

void InProcessUnit::Disconnect()
{
    Trace("!! unplugged");
    m_line->Unplug();
}

void InProcessUnit::Reconnect()
{
    m_line->PlugIn();
}

void InProcessUnit::Run()
{
    std::vector<std::uint8_t> bytes;
    VirtualLine::Connection connection = 0;
    while (m_line->TakeFromPc(&bytes, &connection)) {
        // A different connection id means the port was opened again, so ResetLine runs before the
        // first bytes of that connection are received.
        if (connection != m_connection) {
            ResetLine();
            m_connection = connection;
        }
        Receive(bytes.data(), bytes.size());
        // Input is processed after each chunk, so a sentence split across chunks waits in the
        // engine until the rest arrives.
        ProcessInputs();
    }
}

void InProcessUnit::SendToPc(const std::string& bytes)
{
    m_line->SendToPc(m_connection, bytes);
}

bool InProcessUnit::Pause(std::chrono::milliseconds delay)
{
    return m_line->PauseWhileConnected(m_connection, delay);
}

void InProcessUnit::CutLine()
{
    Disconnect();
}

}  // namespace vsim
