#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/pty_pair.h"
#include "tools/sim/request_reader.h"
#include "tools/sim/sim_config.h"
#include "tools/sim/sim_faults.h"
#include "tools/sim/unit_model.h"

namespace vsim {

// One request as the unit received it.
struct SimRequestRecord {
    int command = 0;
    std::string text;  // without CR LF; raw blocks as <hex>
    bool checksumOk = false;  // a request with a bad checksum is logged but not answered
};

// One data frame as the unit received it.
struct SimFrameRecord {
    std::size_t size = 0;  // data bytes, without the XOR byte
    bool xorOk = false;
    bool taken = false;  // answered with status 1 and appended to the file
};

// The unit on the far side of a pseudo-terminal: a thread reads the PC's requests and data
// frames from the master side and answers each as the unit does, as soon as it is complete.
// Every public member may be called from any thread while the unit runs, except SetTrace.
class VekSimulator {
public:
    // One trace line ("-> ..." received, "<- ..." sent, "!! ..." a fault at work).
    using TraceFn = std::function<void(const std::string&)>;

    explicit VekSimulator(SimConfig config = {});
    VekSimulator(const VekSimulator&) = delete;
    VekSimulator& operator=(const VekSimulator&) = delete;
    ~VekSimulator();

    // Opens a fresh pseudo-terminal and starts answering. False (with the reason) on failure.
    bool Start(std::string* error = nullptr);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // The path the PC side opens; valid after Start.
    std::string SlavePath() const;

    // Pulls the plug: the master is closed, the PC side sees EIO and a hang-up.
    void Disconnect();
    bool Disconnected() const { return m_lineCut.load(); }

    // Called on the unit's thread for each trace line; set it before Start.
    void SetTrace(TraceFn trace);

    // The unit's current settings and state, including what commands have changed since Start.
    SimConfig Config() const;
    void UpdateConfig(const std::function<void(SimConfig&)>& change);
    void SetMainFirmware(std::string version);
    void SetLegacy(bool legacy);
    void SetLinkState(int state);
    void SetFiles(std::vector<SimFileEntry> files);
    void SetReplyDelay(std::chrono::milliseconds delay);
    void SetFormatDelay(std::chrono::milliseconds delay);

    SimFaults& Faults() { return m_faults; }

    std::vector<SimRequestRecord> Requests() const;
    std::vector<SimFrameRecord> Frames() const;
    std::vector<std::string> Replies() const;  // as sent (after any fault), without CR LF
    std::vector<std::uint16_t> FilesReceived() const;
    std::optional<std::vector<std::uint8_t>> StoredFile(std::uint16_t id) const;
    std::vector<SimDelete> Deletes() const;
    std::optional<std::array<std::uint8_t, 32>> LastParamsPayload() const;
    std::vector<SimFileEntry> FileTable() const;
    int LinkState() const;
    int PoiCount() const;
    std::size_t RequestCount() const;
    std::size_t RequestCount(int command) const;
    std::size_t ReplyCount(int command) const;
    std::size_t FrameCount() const;

    // Waits until the unit has dealt with (answered or ignored) at least `count` requests and
    // frames since it was made. False when that did not happen within the time-out.
    bool WaitForInputs(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void Run();
    bool ReadAvailable();
    void ProcessInputs();
    void HandleRequest(SimRequest request);
    void HandleFrame(const SimFrame& frame);
    void SendReply(int command, const std::string& reply, std::chrono::milliseconds delay);
    bool WriteAll(const std::string& bytes);
    bool Pause(std::chrono::milliseconds delay);
    void CutLine();
    void Wake();
    void InputDone();
    void Trace(const std::string& line) const;

    PtyPair m_pty;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cutRequested{false};
    bool m_cutOnNextInput = false;  // the unit's thread only
    std::atomic<bool> m_lineCut{false};
    TraceFn m_trace;
    RequestReader m_reader;  // the unit's thread only
    SimFaults m_faults;

    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_activity;
    UnitModel m_model;
    std::vector<SimRequestRecord> m_requests;
    std::vector<SimFrameRecord> m_frames;
    std::vector<std::string> m_replies;
    std::map<int, std::size_t> m_replyCounts;
    std::size_t m_inputsDone = 0;
};

}  // namespace vsim
