#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tools/sim/pty_pair.h"
#include "tools/sim/unit_engine.h"

namespace vsim {

// The unit on the far side of a pseudo-terminal: a thread reads the PC's requests and data
// frames from the master side and answers each as the unit does, as soon as it is complete.
// Every public member may be called from any thread while the unit runs.
class VekSimulator : public UnitEngine {
public:
    explicit VekSimulator(SimConfig config = {});
    ~VekSimulator() override;

    // Opens a fresh pseudo-terminal and starts answering. False (with the reason) on failure.
    bool Start(std::string* error = nullptr);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // The path the PC side opens; valid after Start.
    std::string SlavePath() const;

    // Pulls the plug: the master is closed, the PC side sees EIO and a hang-up.
    void Disconnect();
    bool Disconnected() const { return m_lineCut.load(); }

protected:
    void SendToPc(const std::string& bytes) override;
    bool Pause(std::chrono::milliseconds delay) override;
    bool LineAlive() const override { return !m_stop && !m_cutRequested; }
    void CutLine() override;

private:
    void Run();
    bool ReadAvailable();
    void Wake();

    PtyPair m_pty;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cutRequested{false};
    std::atomic<bool> m_lineCut{false};
};

}  // namespace vsim
