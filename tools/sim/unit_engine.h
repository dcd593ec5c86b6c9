#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The simulated unit without its line: it cuts the PC's bytes into requests and data frames,
// answers each as the unit does (with the faults set), and records what happened. A transport
// (a pseudo-terminal, or a port inside the test process) owns the unit's thread, feeds it the
// PC's bytes and carries the replies back through the hooks below. Every public member may be
// called from any thread while the unit runs.
class UnitEngine {
public:
    // One trace line ("-> ..." received, "<- ..." sent, "!! ..." a fault at work).
    using TraceFn = std::function<void(const std::string&)>;

    explicit UnitEngine(SimConfig config);
    UnitEngine(const UnitEngine&) = delete;
    UnitEngine& operator=(const UnitEngine&) = delete;
    virtual ~UnitEngine() = default;

    // Called on the unit's thread for each trace line.
    void SetTrace(TraceFn trace);

    // The unit's current settings and state, including what commands have changed since it began.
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

protected:
    // The transport's side, called on the unit's thread only.
    // Hands reply bytes to the PC; they become readable there at once.
    virtual void SendToPc(const std::string& bytes) = 0;
    // Waits without taking input; false when the unit is stopped or unplugged meanwhile.
    virtual bool Pause(std::chrono::milliseconds delay) = 0;
    // False once the unit is being stopped or unplugged: no further input is handled.
    virtual bool LineAlive() const = 0;
    // The unit pulls the plug itself (the disconnect fault).
    virtual void CutLine() = 0;

    // For the transport's thread: the PC's bytes as they come, then every input they complete.
    void Receive(const std::uint8_t* data, std::size_t size);
    void ProcessInputs();
    // A new connection: half-received input and a pending cut belong to the old one. The unit's
    // state and its flash stay.
    void ResetLine();
    void Trace(const std::string& line) const;

private:
    void HandleRequest(SimRequest request);
    void HandleFrame(const SimFrame& frame);
    void SendReply(int command, const std::string& reply, std::chrono::milliseconds delay);
    void InputDone();

    RequestReader m_reader;  // the unit's thread only
    bool m_cutOnNextInput = false;  // the unit's thread only
    SimFaults m_faults;

    mutable std::mutex m_traceMutex;
    TraceFn m_trace;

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
