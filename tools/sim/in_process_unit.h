#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "device/serial_port.h"
#include "tools/sim/unit_engine.h"
#include "tools/sim/virtual_line.h"

namespace vsim {

// The simulated unit inside the test process, for link and run tests that need no
// pseudo-terminal: the same answers, faults and records as on one, reached through SerialPort
// objects that open PortName(). It answers from construction to destruction; every public member
// may be called from any thread.
class InProcessUnit : public UnitEngine {
public:
    static constexpr const char* kDefaultPortName = "ttyVEK0";

    explicit InProcessUnit(SimConfig config = {}, std::string portName = kDefaultPortName);
    ~InProcessUnit() override;

    const std::string& PortName() const { return m_line->PortName(); }
    // A port for the PC's side (CSerialComm takes it). It may outlive the unit and then behaves
    // as a port whose unit is gone.
    std::unique_ptr<SerialPort> MakePort() const;

    // Pulls the plug: open ports fail with SerialError::Unplugged, opening gives NotFound.
    void Disconnect();
    // Plugs the unit back in with its settings and flash; ports must be opened again.
    void Reconnect();
    bool Disconnected() const { return !m_line->Plugged(); }

protected:
    void SendToPc(const std::string& bytes) override;
    bool Pause(std::chrono::milliseconds delay) override;
    bool LineAlive() const override { return m_line->Connected(m_connection); }
    void CutLine() override;

private:
    void Run();

    std::shared_ptr<VirtualLine> m_line;
    VirtualLine::Connection m_connection = 0;  // the unit's thread only
    std::thread m_thread;
};

}  // namespace vsim
