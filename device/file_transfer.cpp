// Sending one file into the unit's flash: start sentence, per buffer-full a header announcing the
// whole frames and, for a remainder, a second header announcing one tail frame, the raw frames
// each closed by their XOR byte, and the end sentence.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "device/serial_comm.h"
#include "device/transfer_file_id.h"
#include "protocol/checksum.h"
#include "protocol/file_handle.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseBeforePacket = 10ms;
constexpr auto kPauseBeforeFrameWrite = 10ms;
constexpr auto kFrameReplyWait = 500ms;  // once a header has been sent
constexpr auto kFrameReplyWaitNoHeader = 2000ms;
constexpr int kFrameAttempts = 2;
constexpr auto kPauseAfterResendRequest = 1000ms;
constexpr auto kPauseBeforeEndSentence = 100ms;

// The start and end sentences carry the single data byte "0".
constexpr std::uint8_t kSentenceData[] = {'0'};
constexpr int kStartType = 0;
constexpr int kHeaderType = 1;
constexpr int kEndType = 2;

}  // namespace

bool CSerialComm::SendFile(const std::filesystem::path& path)
{
    const std::optional<int> id = TransferFileIdFromPath(path);
    if (!id) {
        Trace("file name too long: " + path.string());
        return false;
    }
    return SendFileAs(*id, path);
}

bool CSerialComm::SendFileAs(int nFileId, const std::filesystem::path& path)
{
    const int packetSize = m_nPacketSize;
    if (packetSize < 1 || packetSize > kMaxFrameSize) {
        Trace("packet size out of range: " + std::to_string(packetSize));
        return false;
    }
    if (!SendCmd999(kStartType, nFileId, 1, kSentenceData, 0)) {
        return false;
    }
    const bool ok = SendFileData(nFileId, path);
    if (Pause(kPauseBeforeEndSentence)) {
        SendCmd999(kEndType, nFileId, 1, kSentenceData, 0);
    }
    return ok;
}

bool CSerialComm::SendFileData(int nFileId, const std::filesystem::path& path)
{
    FilePtr file(OpenFile(path, false));
    if (!file) {
        Trace("cannot open " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    m_nFileSize = ec ? 0 : static_cast<int>(size);
    m_bNeedHeader = true;

    for (;;) {
        const std::size_t n = std::fread(m_pFileBuf.get(), 1, kFileBufferSize, file.get());
        if (n > 0 && !SendBlock(nFileId, m_pFileBuf.get(), static_cast<int>(n))) {
            return false;
        }
        if (n < static_cast<std::size_t>(kFileBufferSize)) {
            if (std::ferror(file.get()) != 0) {
                // A file that cannot be read to its end must not count as sent.
                const std::string text = std::strerror(errno);
                Trace("read error on " + path.string() + ": " + text);
                if (m_transferError) {
                    m_transferError(text);
                }
                return false;
            }
            break;
        }
    }
    NotifyProgress();
    return true;
}

bool CSerialComm::SendBlock(int nFileId, const std::uint8_t* pBlock, int nBlockLen)
{
    const int packetSize = m_nPacketSize;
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
    if (m_bNeedHeader) {
        if (!SendCmd999(kHeaderType, nFileId, nLen, pPacket, nCount)) {
            return false;
        }
        m_bNeedHeader = false;
    }

    std::memcpy(m_frame, pPacket, static_cast<std::size_t>(nLen));
    m_frame[nLen] = CalcXorChecksum(m_frame, 0, nLen);
    cmd.m_bRawSent = true;
    const auto replyWait = cmd.m_nType == kHeaderType ? kFrameReplyWait : kFrameReplyWaitNoHeader;

    for (int attempt = 0; attempt < kFrameAttempts; ++attempt) {
        if (!Pause(kPauseBeforeFrameWrite)) {
            return false;
        }
        cmd.m_hReplyEvent.Reset();
        Trace("-> frame " + std::to_string(nLen) + " bytes, xor " + std::to_string(m_frame[nLen]));
        if (!WriteToPort(m_frame, nLen + 1)) {
            continue;
        }
        if (!WaitForReply(cmd.m_hReplyEvent, replyWait)) {
            // A frame that got no answer is not sent again: the unit may have taken it.
            Trace(Cancelled() ? "cancelled while waiting for the unit to take a frame"
                              : "no reply to a frame of " + std::to_string(nLen) + " bytes within " +
                          std::to_string(replyWait.count()) + " ms");
            return false;
        }
        if (cmd.m_bResend) {
            if (!Pause(kPauseAfterResendRequest)) {
                return false;
            }
            continue;
        }
        NotifyProgress();
        return true;
    }
    return false;
}

void CSerialComm::NotifyProgress()
{
    if (m_progress) {
        m_progress(m_parser.m_cmd999.m_nProgress, m_nFileSize);
    }
}
