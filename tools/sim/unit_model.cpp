/*
 * Answers each request with a good checksum, and each data frame, the way the simulated unit does,
 * and updates the unit's state as it goes. Answer drops any frames still due, points the flash
 * store at the configured directory, then passes the request to one handler per command number; an
 * unknown command gets no reply. A transfer runs a file through start, header and end on the file
 * receiver, with AnswerFrame taking the frames in between. On end the bytes go to flash and the
 * file enters the file table with the lowest value no other file holds. Refusal flags from the
 * faults change what the handlers answer.
 */
#include "tools/sim/unit_model.h"

#include <algorithm>

#include "protocol/db_header_version.h"
#include "tools/sim/device_info_reply.h"
#include "tools/sim/params_record.h"
#include "tools/sim/sim_sentence.h"

namespace vsim {
namespace {

constexpr int kCmdParams = 104;
constexpr int kCmdDeviceInfo = 108;
constexpr int kCmdClearPoi = 109;
constexpr int kCmdLink = 113;
constexpr int kCmdFileEntry = 995;
constexpr int kCmdDelete = 996;
constexpr int kCmdFormat = 997;
constexpr int kCmdTransfer = 999;

// A delete asking for this value when the PC's listing gave none: the unit then removes the
// newest database piece it still holds.
constexpr int kUnknownDatabaseValue = 44;
// Searched in this order only when a delete asks for kUnknownDatabaseValue and no entry holds that
// value; the first id present is the one removed.
constexpr std::array<std::uint16_t, 3> kDatabaseIdsNewestFirst{0xFF02, 0xFF01, 0xFF00};
// Transfer ids outside 0..kMaxFileId count as invalid, so the later cast to uint16_t never wraps.
constexpr long long kMaxFileId = 0xFFFF;
constexpr std::uint16_t kHeaderPieceId = 0xFF00;

// Missing fields read as a static empty string, so a short request gives blank fields instead of
// an out-of-range index, and the returned reference stays valid.
const std::string& FieldOrEmpty(const SimRequest& request, std::size_t index)
{
    static const std::string kEmpty;
    return index < request.fields.size() ? request.fields[index] : kEmpty;
}

}  // namespace

UnitModel::UnitModel(SimConfig config) : m_config(std::move(config)), m_flash(m_config.flashDir) {}

std::optional<std::string> UnitModel::Answer(const SimRequest& request, const RequestRefusals& refusals)
{
    // A sentence while frames were still due means the PC gave up on them.
    m_receiver.CancelFrames();
    // Taken from the config on every request, so a flashDir changed through Config() applies from
    // the next command on.
    m_flash.SetDirectory(m_config.flashDir);
    switch (request.command) {
    case kCmdParams:
        return AnswerParams(request, refusals.params);
    case kCmdDeviceInfo:
        return AnswerDeviceInfo(request);
    case kCmdClearPoi:
        m_config.poiCount = 0;
        return BuildReply(kCmdClearPoi, {"1"});
    case kCmdLink:
        return AnswerLink(request, refusals.link);
    case kCmdFileEntry:
        return AnswerFileEntry(request);
    case kCmdDelete:
        return AnswerDelete(request, refusals.deletion);
    case kCmdFormat:
        return AnswerFormat(refusals.formatSilent);
    case kCmdTransfer:
        return AnswerTransfer(request, refusals.fileStart);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> UnitModel::AnswerParams(const SimRequest& request, bool refuse)
{
    // Refused parameters are neither stored nor answered.
    if (refuse) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> payload;
    // A raw block wins over the text form "64,<hex>". A payload of any other length than
    // kParamsPayloadSize is answered "0" with the first field echoed, e.g. fields "64" and a short
    // hex string give reply fields "0","64".
    if (!request.raw.empty()) {
        payload = request.raw;
    } else if (FieldOrEmpty(request, 0) == "64") {
        payload = ParseHexBytes(FieldOrEmpty(request, 1));
    }
    if (!payload || payload->size() != kParamsPayloadSize) {
        return BuildReply(kCmdParams, {"0", FieldOrEmpty(request, 0)});
    }
    // The size was checked above, so the copy fills the fixed array exactly.
    ParamsPayload stored{};
    std::copy(payload->begin(), payload->end(), stored.begin());
    m_lastParams = stored;
    // The whole payload is kept for LastParamsPayload before it is applied, and how it is read
    // depends on whether the config uses the legacy form.
    ApplyParamsPayload(stored, UsesLegacyForm(m_config), m_config);
    return BuildReply(kCmdParams, {"1", "32"});
}

std::optional<std::string> UnitModel::AnswerDeviceInfo(const SimRequest& request) const
{
    // A non-numeric item, or one DeviceInfoFields has no fields for, leaves the unit silent.
    const auto item = ParseDecimal(FieldOrEmpty(request, 0));
    if (!item) {
        return std::nullopt;
    }
    const auto fields = DeviceInfoFields(m_config, static_cast<int>(*item));
    if (!fields) {
        return std::nullopt;
    }
    return BuildReply(kCmdDeviceInfo, *fields);
}

std::optional<std::string> UnitModel::AnswerLink(const SimRequest& request, bool refuse)
{
    const std::string& argument = FieldOrEmpty(request, 0);
    // "0" reports the link state. "1" sets it to 1 unless refused. Any other argument, or a
    // refused "1", gets no reply.
    if (argument == "0") {
        return BuildReply(kCmdLink, {"1", std::to_string(m_config.linkState)});
    }
    if (argument == "1" && !refuse) {
        m_config.linkState = 1;
        return BuildReply(kCmdLink, {"1"});
    }
    return std::nullopt;
}

std::string UnitModel::AnswerFileEntry(const SimRequest& request) const
{
    const auto index = ParseDecimal(FieldOrEmpty(request, 0));
    const auto& files = m_config.files;
    // The index is 1-based: with two files, index 2 returns files[1], while 0, 3 or text answer
    // "0" with the index echoed.
    if (!index || *index < 1 || *index > static_cast<long long>(files.size())) {
        return BuildReply(kCmdFileEntry, {"0", FieldOrEmpty(request, 0)});
    }
    const SimFileEntry& entry = files[static_cast<std::size_t>(*index - 1)];
    return BuildReply(kCmdFileEntry,
                      {"1", std::to_string(*index), std::to_string(entry.id), std::to_string(entry.value)});
}

std::string UnitModel::AnswerDelete(const SimRequest& request, bool refuse)
{
    // "1,0,1" means nothing was deleted; it also answers refused or non-numeric requests.
    const std::string kNothingDeleted = BuildReply(kCmdDelete, {"1", "0", "1"});
    const auto value = ParseDecimal(FieldOrEmpty(request, 0));
    if (refuse || !value) {
        return kNothingDeleted;
    }
    auto& files = m_config.files;
    auto found = std::find_if(files.begin(), files.end(), [&](const SimFileEntry& e) { return e.value == *value; });
    // The fallback runs only when no entry holds the requested value.
    if (found == files.end() && *value == kUnknownDatabaseValue) {
        for (std::uint16_t id : kDatabaseIdsNewestFirst) {
            found = std::find_if(files.begin(), files.end(), [id](const SimFileEntry& e) { return e.id == id; });
            if (found != files.end()) {
                break;
            }
        }
    }
    if (found == files.end()) {
        return kNothingDeleted;
    }
    // The id is copied out before erase invalidates the iterator.
    const std::uint16_t id = found->id;
    files.erase(found);
    m_flash.Remove(id);
    // Records the value that was asked for, so a fallback delete logs kUnknownDatabaseValue, not
    // the removed entry's value.
    m_deletes.push_back({id, static_cast<int>(*value)});
    return BuildReply(kCmdDelete, {"1", std::to_string(id), "0"});
}

std::optional<std::string> UnitModel::AnswerFormat(bool silent)
{
    // The flash, the file table and any transfer in progress are wiped even when the answer stays
    // silent.
    m_flash.Clear();
    m_config.files.clear();
    m_receiver = FileReceiver{};
    if (silent) {
        return std::nullopt;
    }
    return BuildReply(kCmdFormat, {"1", "0", "0"});
}

std::optional<std::string> UnitModel::AnswerTransfer(const SimRequest& request, bool refuseStart)
{
    constexpr int kStart = 0;
    constexpr int kHeader = 1;
    constexpr int kEnd = 2;
    const std::string& idText = FieldOrEmpty(request, 1);
    const std::string& lengthText = FieldOrEmpty(request, 2);
    const auto type = ParseDecimal(FieldOrEmpty(request, 0));
    const auto id = ParseDecimal(idText);
    const auto length = ParseDecimal(lengthText);
    const auto count = ParseDecimal(FieldOrEmpty(request, 3));
    // Type, length and count must parse for every transfer type, or the unit stays silent. The id
    // is checked apart from them so that a bad id still gets a "not accepted" answer echoing its
    // text.
    if (!type || !length || !count) {
        return std::nullopt;
    }
    const bool idOk = id && *id >= 0 && *id <= kMaxFileId;
    const auto fileId = static_cast<std::uint16_t>(idOk ? *id : 0);
    switch (*type) {
    case kStart:
        if (!idOk || refuseStart) {
            return BuildReply(kCmdTransfer, {"0", idText, "1", "0"});
        }
        m_receiver.Start(fileId);
        return BuildReply(kCmdTransfer, {"1", idText, "1", "1"});
    case kHeader: {
        // Length must lie in 1..kMaxFrameSize and count in 1..INT32_MAX before both are narrowed
        // to int; a count of 3000000000 is answered "0".
        const bool fits = *length >= 1 && *length <= FileReceiver::kMaxFrameSize && *count >= 1 && *count <= INT32_MAX;
        if (idOk && fits && m_receiver.Header(fileId, static_cast<int>(*length), static_cast<int>(*count))) {
            return BuildReply(kCmdTransfer, {"1", idText, lengthText, "1"});
        }
        return BuildReply(kCmdTransfer, {"0", idText, lengthText, "0"});
    }
    case kEnd:
        if (!idOk) {
            return BuildReply(kCmdTransfer, {"0", idText, "1", "0"});
        }
        return EndFile(fileId, idText);
    default:
        return std::nullopt;
    }
}

std::string UnitModel::EndFile(std::uint16_t id, const std::string& idText)
{
    auto bytes = m_receiver.End(id);
    // The unit reports the version of the database it holds from the header piece it received.
    const std::optional<DbHeaderVersion> received =
        id == kHeaderPieceId && bytes ? ReadHeaderPieceVersion(bytes->data(), bytes->size()) : std::nullopt;
    if (!bytes || !m_flash.Store(id, std::move(*bytes))) {
        return BuildReply(kCmdTransfer, {"0", idText, "1", "0"});
    }
    if (received) {
        m_config.dbYear = received->year;
        m_config.dbMonth = received->month;
        m_config.dbDay = received->day;
        m_config.dbIssue = received->issue;
    }
    auto& files = m_config.files;
    // The entry of this id is ignored when looking for a free value. With files {FF00:1, FF01:2},
    // sending FF00 again keeps value 1, while a new id 5 gets 3.
    const int value = NextFreeValue(id);
    const auto existing = std::find_if(files.begin(), files.end(), [id](const SimFileEntry& e) { return e.id == id; });
    if (existing != files.end()) {
        existing->value = value;
    } else {
        files.push_back({id, value});
    }
    // Appended on every successful end, repeats included.
    m_filesReceived.push_back(id);
    return BuildReply(kCmdTransfer, {"1", idText, "1", "1"});
}

int UnitModel::NextFreeValue(std::uint16_t replacedId) const
{
    // Counts up from 1, so the result is the smallest positive value no other file uses.
    int value = 1;
    const auto taken = [&](int v) {
        return std::any_of(m_config.files.begin(), m_config.files.end(),
                           [&](const SimFileEntry& e) { return e.id != replacedId && e.value == v; });
    };
    while (taken(value)) {
        ++value;
    }
    return value;
}

std::string UnitModel::AnswerFrame(const SimFrame& frame, bool refuse)
{
    // A refused frame or one with a bad XOR is not taken; status 2 reports the unchanged byte
    // count.
    if (refuse || !frame.xorOk) {
        return BuildReply(kCmdTransfer, {"2", std::to_string(m_receiver.BytesReceived())});
    }
    m_receiver.TakeFrame(frame.data);
    return BuildReply(kCmdTransfer, {"1", std::to_string(m_receiver.BytesReceived())});
}

}  // namespace vsim
