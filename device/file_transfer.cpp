// Sending one file into the unit's flash: start sentence, per buffer-full a header announcing the
// whole frames and, for a remainder, a second header announcing one tail frame, the raw frames
// each closed by their XOR byte, and the end sentence.
#include <cstring>
#include <memory>
#include <utility>

#include "device/serial_comm.h"
#include "device/transfer_file_id.h"
#include "device/transfer_source.h"
#include "protocol/checksum.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforePacket = 10ms;
constexpr auto kPauseBeforeFrameWrite = 10ms;
constexpr auto kFrameReplyWait = 500ms;  // once a header has been sent
constexpr auto kFrameReplyWaitNoHeader = 2000ms;
// Each frame is written at most twice, and a failed write or a resend request uses up an attempt.
constexpr int kFrameAttempts = 2;
constexpr auto kPauseAfterResendRequest = 1000ms;
constexpr auto kPauseBeforeEndSentence = 100ms;

// The start and end sentences carry the single data byte "0".
constexpr std::uint8_t kSentenceData[] = {'0'};
constexpr int kStartType = 0;
constexpr int kHeaderType = 1;
constexpr int kEndType = 2;

}  // namespace

// Gives text for the failures that carry no system text. Every other failure returns the system
// text it was recorded with.
std::string TransferFault::LocalReason() const
{
    switch (failure) {
    case TransferFailure::NotRegularFile:
        return "not a regular file (a folder, a pipe, a device) or no longer a regular file";
    case TransferFailure::FileTooLarge:
        return "more than 2147483647 bytes, which a transfer cannot carry";
    case TransferFailure::FileShrank:
        return "it ended before the size it had when it was opened";
    default:
        return systemText;
    }
}

bool CSerialComm::SendFile(const std::filesystem::path& path)
{
    // The fault is cleared first, so after a success it holds nothing left over from an earlier
    // transfer.
    m_transferFault = {};
    const std::optional<int> id = TransferFileIdFromPath(path);
    if (!id) {
        Trace("no file id the unit can take in the name " + path.string());
        return TransferFailed(TransferFailure::NoFileId);
    }
    return SendFileAs(*id, path);
}

bool CSerialComm::SendFileAs(int nFileId, const std::filesystem::path& path)
{
    m_transferFault = {};
    const int packetSize = m_nPacketSize;
    // A size outside 1 to kMaxFrameSize is refused before the file is opened. A size of 0 would
    // also divide by zero in SendBlock.
    if (packetSize < 1 || packetSize > kMaxFrameSize) {
        Trace("packet size out of range: " + std::to_string(packetSize));
        return TransferFailed(TransferFailure::Unit);
    }
    // The file is opened and checked first: a file that cannot be sent leaves the unit untouched.
    TransferSource source;
    std::string systemText;
    switch (source.Open(path, &systemText)) {
    case TransferSource::OpenResult::Opened:
        break;
    case TransferSource::OpenResult::NotOpened:
        Trace("cannot open " + path.string() + ": " + systemText);
        return TransferFailed(TransferFailure::FileNotOpened, systemText);
    case TransferSource::OpenResult::NotRegularFile:
        Trace("not a regular file: " + path.string());
        return TransferFailed(TransferFailure::NotRegularFile);
    }
    if (source.Size() > kMaxFileSize) {
        Trace(path.string() + " has " + std::to_string(source.Size()) + " bytes, more than a transfer can carry");
        return TransferFailed(TransferFailure::FileTooLarge);
    }
    // The first buffer-full is read before the start sentence too: a file that cannot be read
    // does not reach the unit as an empty one.
    m_nFileSize = source.Size();
    std::int64_t firstBlock = 0;
    // An empty file reads nothing here and still gets its start and end sentences, with no data
    // between them.
    if (!ReadBlock(source, path, m_nFileSize, &firstBlock)) {
        return false;
    }

    if (!SendCmd999(kStartType, nFileId, 1, kSentenceData, 0)) {
        // A failed start sentence counts as cancelled only when the run was cancelled meanwhile;
        // otherwise the unit is blamed.
        return TransferFailed(Cancelled() ? TransferFailure::Cancelled : TransferFailure::Unit);
    }
    const bool ok = SendFileData(nFileId, source, path, firstBlock);
    // The end sentence goes out whether or not the data got through, unless the pause is cut
    // short. Its own result does not change the returned value.
    if (Pause(kPauseBeforeEndSentence)) {
        SendCmd999(kEndType, nFileId, 1, kSentenceData, 0);
    }
    return ok;
}

bool CSerialComm::ReadBlock(TransferSource& source, const std::filesystem::path& path, std::int64_t left,
                            std::int64_t* got)
{
    *got = 0;
    if (left <= 0) {
        return true;
    }
    // The file goes as it was when it was opened: that many bytes, no more, and no fewer.
    const std::size_t want = left < kFileBufferSize ? static_cast<std::size_t>(left) : kFileBufferSize;
    std::string systemText;
    const std::int64_t n = source.Read(m_pFileBuf.get(), want, &systemText);
    if (n < 0) {
        Trace("read error on " + path.string() + ": " + systemText);
        if (m_transferError) {
            m_transferError(systemText);
        }
        return TransferFailed(TransferFailure::FileReadFailed, systemText);
    }
    // Reading zero bytes while some are still owed means the file got shorter after it was opened.
    if (n == 0) {
        Trace(path.string() + " ended " + std::to_string(left) + " bytes before the size it had when opened");
        return TransferFailed(TransferFailure::FileShrank);
    }
    *got = n;
    return true;
}

bool CSerialComm::SendFileData(int nFileId, TransferSource& source, const std::filesystem::path& path,
                               std::int64_t firstBlock)
{
    m_bNeedHeader = true;
    std::int64_t left = m_nFileSize;
    std::int64_t block = firstBlock;
    while (left > 0) {
        if (!SendBlock(nFileId, m_pFileBuf.get(), static_cast<int>(block))) {
            return TransferFailed(Cancelled() ? TransferFailure::Cancelled : TransferFailure::Unit);
        }
        left -= block;
        // The next block is read only after the current one was taken by the unit, because both
        // use m_pFileBuf.
        if (!ReadBlock(source, path, left, &block)) {
            return false;
        }
    }
    // A last progress notice is sent after the final block, and also for an empty file.
    NotifyProgress();
    return true;
}

bool CSerialComm::TransferFailed(TransferFailure failure, std::string systemText)
{
    m_transferFault = {failure, std::move(systemText)};
    return false;
}

bool CSerialComm::SendBlock(int nFileId, const std::uint8_t* pBlock, int nBlockLen)
{
    const int packetSize = m_nPacketSize;
    // Example with packetSize 512 and a 1300-byte block: count is 2, so a header announcing 2 goes
    // before the first 512-byte frame, and the second frame follows with no header. The 276-byte
    // tail then gets a header of its own announcing 1.
    int count = nBlockLen / packetSize;
    m_bNeedHeader = true;
    for (int offset = 0; offset < nBlockLen;) {
        int size = packetSize;
        if (offset + packetSize > nBlockLen) {
            m_bNeedHeader = true;
            count = 1;
            size = nBlockLen % packetSize;
        }
        if (!SendPacket(nFileId, size, pBlock + offset, count)) {
            m_bNeedHeader = true;
            return false;
        }
        offset += size;
    }
    return true;
}

bool CSerialComm::SendPacket(int nFileId, int nLen, const std::uint8_t* pPacket, int nCount)
{
    Cmd999& cmd = m_parser.m_cmd999;
    if (!Pause(kPauseBeforePacket)) {
        return false;
    }
    // A header goes only before the first frame of a run. It carries this frame's length and bytes
    // and the number of frames announced.
    if (m_bNeedHeader) {
        if (!SendCmd999(kHeaderType, nFileId, nLen, pPacket, nCount)) {
            return false;
        }
        m_bNeedHeader = false;
    }

    std::memcpy(m_frame, pPacket, static_cast<std::size_t>(nLen));
    // The XOR of the frame's bytes follows them as one extra byte, which is why nLen + 1 bytes are
    // written.
    m_frame[nLen] = CalcXorChecksum(m_frame, 0, nLen);
    cmd.m_bRawSent = true;
    // The wait is 500 ms when the command's type is the header type and 2000 ms otherwise.
    const auto replyWait = cmd.m_nType == kHeaderType ? kFrameReplyWait : kFrameReplyWaitNoHeader;

    for (int attempt = 0; attempt < kFrameAttempts; ++attempt) {
        if (!Pause(kPauseBeforeFrameWrite)) {
            return false;
        }
        // The reply event is reset before each write, so a reply that arrived earlier is not taken
        // as this frame's reply.
        cmd.m_hReplyEvent.Reset();
        Trace("-> frame " + std::to_string(nLen) + " bytes, xor " + std::to_string(m_frame[nLen]));
        if (!WriteToPort(m_frame, nLen + 1)) {
            // A failed write uses up an attempt and goes around again.
            continue;
        }
        if (!WaitForReply(cmd.m_hReplyEvent, replyWait)) {
            // A frame that got no answer is not sent again: the unit may have taken it.
            Trace(Cancelled() ? "cancelled while waiting for the unit to take a frame"
                              : "no reply to a frame of " + std::to_string(nLen) + " bytes within " +
                          std::to_string(replyWait.count()) + " ms");
            return false;
        }
        // A resend request asks for the same frame again. After a one-second pause it is
        // rewritten, if an attempt remains.
        if (cmd.m_bResend) {
            if (!Pause(kPauseAfterResendRequest)) {
                return false;
            }
            continue;
        }
        NotifyProgress();
        return true;
    }
    // Reached when both attempts end in failed writes or resend requests.
    return false;
}

void CSerialComm::NotifyProgress()
{
    if (m_progress) {
        // Reports the progress count the parser took from the unit's replies, against the size
        // taken when the file was opened.
        m_progress(m_parser.m_cmd999.m_nProgress, m_nFileSize);
    }
}
