#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/file_receiver.h"
#include "tools/sim/flash_store.h"
#include "tools/sim/params_record.h"
#include "tools/sim/request_reader.h"
#include "tools/sim/sim_config.h"

namespace vsim {

// One file the unit deleted on command 996: the id it removed and the value it was asked for.
struct SimDelete {
    std::uint16_t id = 0;
    int value = 0;
    bool operator==(const SimDelete&) const = default;
};

// Refusals the fault settings ask of the unit's handling of one request.
struct RequestRefusals {
    bool link = false;  // "$PROY113,1" goes unanswered and the link state stays as it is
    bool deletion = false;  // command 996 answers "nothing deleted"
    bool params = false;  // command 104 is neither taken nor answered
    bool fileStart = false;  // this start of a file transfer is answered "not accepted"
    bool formatSilent = false;  // command 997 erases the flash but its answer never comes
};

// The unit's command handling: its state (what SimConfig describes plus flash and the transfer in
// progress) and the reply to each request and frame. Not thread-safe; VekSimulator guards it.
class UnitModel {
public:
    explicit UnitModel(SimConfig config);

    // The reply sentence (with checksum and CR LF) to a request whose checksum was good;
    // nullopt when the unit stays silent.
    std::optional<std::string> Answer(const SimRequest& request, const RequestRefusals& refusals);

    // The reply to a data frame; `refuse` makes the unit ask for the frame again.
    std::string AnswerFrame(const SimFrame& frame, bool refuse);

    // > 0 while the unit reads data frames of this size.
    std::size_t ExpectedFrameSize() const { return m_receiver.ExpectedFrameSize(); }
    // The line went down: frames announced on it will not come.
    void ForgetPendingFrames() { m_receiver.CancelFrames(); }
    // The file whose frames are coming in, if any.
    std::optional<std::uint16_t> OpenFileId() const { return m_receiver.OpenId(); }

    SimConfig& Config() { return m_config; }
    const SimConfig& Config() const { return m_config; }
    const std::vector<SimDelete>& Deletes() const { return m_deletes; }
    const std::vector<std::uint16_t>& FilesReceived() const { return m_filesReceived; }
    const std::optional<ParamsPayload>& LastParamsPayload() const { return m_lastParams; }
    std::optional<std::vector<std::uint8_t>> StoredFile(std::uint16_t id) const { return m_flash.Get(id); }

private:
    std::optional<std::string> AnswerParams(const SimRequest& request, bool refuse);
    std::optional<std::string> AnswerDeviceInfo(const SimRequest& request) const;
    std::optional<std::string> AnswerLink(const SimRequest& request, bool refuse);
    std::string AnswerFileEntry(const SimRequest& request) const;
    std::string AnswerDelete(const SimRequest& request, bool refuse);
    std::optional<std::string> AnswerFormat(bool silent);
    std::optional<std::string> AnswerTransfer(const SimRequest& request, bool refuseStart);
    std::string EndFile(std::uint16_t id, const std::string& idText);
    int NextFreeValue(std::uint16_t replacedId) const;

    SimConfig m_config;
    FileReceiver m_receiver;
    FlashStore m_flash;
    std::vector<SimDelete> m_deletes;
    std::vector<std::uint16_t> m_filesReceived;
    std::optional<ParamsPayload> m_lastParams;
};

}  // namespace vsim
