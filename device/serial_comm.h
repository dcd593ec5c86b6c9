#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/device_file_entry.h"
#include "device/device_settings.h"
#include "device/thread_owner.h"
#include "device/serial_port.h"
#include "device/transfer_source.h"
#include "protocol/cmd108.h"
#include "protocol/reply_parser.h"

// Called from the transferring thread after each acknowledged frame and once at the end of each
// file: the unit's count of bytes done and the size of the file being sent.
using TransferProgressFn = std::function<void(std::int64_t done, std::int64_t total)>;
// Told when reading the file being sent fails: the system's text for the error.
using TransferErrorFn = std::function<void(const std::string& systemText)>;

// What became of a request sent with a send-and-wait primitive. It counts as done only when the
// unit confirmed it; a request that reached the port without a confirmation may still have been
// carried out (the answer came after the wait, or the run was cancelled while waiting), which
// matters for the requests that change the unit. Reads as the success value where only that counts.
struct RequestResult {
    bool confirmed = false;
    // The request was handed to the port (a write that completed, or one that timed out part-way).
    bool reachedPort = false;

    operator bool() const { return confirmed; }  // NOLINT: read as a success value
    // Sent, and not confirmed: the unit may have done what was asked.
    bool Unconfirmed() const { return reachedPort && !confirmed; }
};

// Why the last transfer failed: the file on this computer, the unit (or the port to it), or a
// cancel. Nothing has been sent when the file was at fault before its contents began.
enum class TransferFailure {
    None,
    NoFileId,  // the name gives no id the unit can take (none, 0, above FFFF, too long a name)
    FileNotOpened,  // the file could not be opened: systemText says why
    NotRegularFile,  // a folder, a pipe or a device: nothing a transfer can send
    FileTooLarge,  // more bytes than the unit's transfer can count
    FileReadFailed,  // reading the file failed: systemText says why
    FileShrank,  // the file ended before the size it had when it was opened (cut meanwhile)
    Unit,  // the unit did not take a sentence or a frame, or the port failed
    Cancelled,
};

struct TransferFault {
    TransferFailure failure = TransferFailure::None;
    std::string systemText;  // the system's words, for a file that could not be opened or read

    // The file on this computer is at fault, not the unit: sending it again will not help.
    bool LocalFile() const
    {
        return failure != TransferFailure::None && failure != TransferFailure::Unit &&
            failure != TransferFailure::Cancelled;
    }
    // For a local fault, why the file could not be sent, in English for the last line of a run.
    std::string LocalReason() const;
};

// One line of the link's traffic (requests, reply runs, frames, give-ups), for diagnostics.
using TraceFn = std::function<void(const std::string& line)>;

// The program's one connection to the unit: the port, the reader thread that cuts the unit's
// "$LOG" replies out of a ring buffer and hands them to the parser, the send-and-wait primitives
// and the file transfer. Open, Close, the primitives and the transfers are called from one thread
// at a time: the run that owns the link, the thread that opened it (checked where the thread checks
// are built in, see device/thread_owner.h).
class CSerialComm {
public:
    static constexpr int kRingSize = 5000;
    static constexpr int kSentenceSize = 4196;
    static constexpr int kChunkSize = 64;
    static constexpr int kFileBufferSize = 1126400;
    static constexpr int kMaxFrameSize = 16384;
    // The largest file a transfer can carry: the unit counts the bytes done in a 32-bit signed
    // decimal field.
    static constexpr std::int64_t kMaxFileSize = 0x7FFFFFFF;

    explicit CSerialComm(TransferProgressFn progress = {}, std::unique_ptr<SerialPort> port = CreateSerialPort());
    ~CSerialComm();
    CSerialComm(const CSerialComm&) = delete;
    CSerialComm& operator=(const CSerialComm&) = delete;

    void InitBuffers();
    // Opens the port as listed ("ttyACM0", "COM7") or by device path and starts the reader thread.
    bool Open(const std::string& portName);
    void Close();
    bool IsOpen() const;
    SerialError LastOpenError() const { return m_lastOpenError; }
    // Why the port last failed. Unplugged once the unit went away, which the port keeps until it is
    // opened again, so a run that failed can still tell that the unit was unplugged.
    SerialError PortError() const { return m_port ? m_port->LastError() : SerialError::NotOpen; }

    // Send-and-wait primitives. Each gives up after its attempts; none shows anything.
    RequestResult SendCmd996(int nExpected, int nArg);
    // The unit's information after an accepted reply to the item asked for.
    std::optional<DeviceInfo> SendCmd108(int nItem);
    bool SendCmd999(int nType, int nFileId, int nLength, const std::uint8_t* pData, int nCount);
    // The file table entry at that index (counted from 1), or nothing when none was accepted.
    std::optional<DeviceFileEntry> SendCmd995(int nId);
    RequestResult SendCmd997();
    RequestResult SendCmd109();
    bool SetCmd113();
    // The unit's link state; 0 also when no reply was accepted.
    int GetCmd113();
    RequestResult SetDeviceParams(const DeviceSettings& settings);

    // File transfer. The file is opened and checked before the start sentence: a file that cannot
    // be sent sends nothing. After a failure LastTransferFault() says why.
    bool SendFile(const std::filesystem::path& path);
    bool SendFileAs(int nFileId, const std::filesystem::path& path);
    const TransferFault& LastTransferFault() const { return m_transferFault; }
    bool SendBlock(int nFileId, const std::uint8_t* pBlock, int nBlockLen);
    bool SendPacket(int nFileId, int nLen, const std::uint8_t* pPacket, int nCount);

    // The frame size of the next transfers, which is also the most data a transfer sentence may
    // carry (1..16384).
    void SetPacketSize(int size);
    int PacketSize() const { return m_nPacketSize; }
    // Main firmware "1.0.0.3" writes parameters as raw bytes and reports parameters and dates in
    // the older layout.
    void SetLegacyFormat(bool legacy);

    void SetProgressCallback(TransferProgressFn progress) { m_progress = std::move(progress); }
    void SetTransferErrorCallback(TransferErrorFn onError) { m_transferError = std::move(onError); }
    // While the flag is set every wait ends at once and every primitive and transfer fails: a run
    // being cancelled does not sit out its time-outs.
    void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // The sink may be called from the reader thread and from the worker at the same time.
    void SetTrace(TraceFn trace);

private:
    friend class SerialCommTestAccess;

    struct WaitPolicy {
        std::chrono::milliseconds replyWait;
        int attempts;
        std::chrono::milliseconds pauseBeforeAttempt{0};
        std::chrono::milliseconds pauseAfterFailure{0};
    };

    RequestResult SendAndWait(CVekCmd& cmd, const WaitPolicy& policy, const std::string& what);
    bool WaitForReply(ReplyEvent& event, std::chrono::milliseconds timeout);
    bool Pause(std::chrono::milliseconds duration);
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->load(); }
    // *reachedPort (when given) tells whether any of the bytes may have left: a complete write, or
    // one that timed out after handing them over.
    bool WriteToPort(const std::uint8_t* data, int length, bool* reachedPort = nullptr);
    void NotifyProgress();
    // The contents of the file after its start sentence, from the buffer-full already read.
    bool SendFileData(int nFileId, TransferSource& source, const std::filesystem::path& path, std::int64_t firstBlock);
    // The next buffer-full of the file, at most `left` bytes, into the file buffer.
    bool ReadBlock(TransferSource& source, const std::filesystem::path& path, std::int64_t left, std::int64_t* got);
    bool TransferFailed(TransferFailure failure, std::string systemText = {});
    void Trace(const std::string& line);

    void ReceiveThread();
    void ReceiveChunk(const std::uint8_t* chunk, int n);
    void HandOver(int count);
    std::uint8_t RingAt(int logical) const { return m_ring[(FirstUnconsumed() + logical) % kRingSize]; }
    int FirstUnconsumed() const { return (m_nReadPos + 1) % kRingSize; }
    int UnconsumedCount() const;
    struct Cut {
        int lastStart = -1;  // the last sentence start, or -1
        int lineEnd = -1;  // the LF of the first line end after it, or -1
    };
    Cut FindCut() const;
    void Consume(int count);

    ReplyParser m_parser;
    std::unique_ptr<SerialPort> m_port;
    std::thread m_thread;
    // The thread that opened the link; only it writes to the unit and closes the link (checked).
    ThreadOwner m_user{false};
    std::atomic<bool> m_bStop{false};
    SerialError m_lastOpenError = SerialError::None;
    const std::atomic<bool>* m_cancel = nullptr;

    // Owned by the reader thread while it runs.
    std::uint8_t m_ring[kRingSize] = {};
    char m_sentence[kSentenceSize] = {};
    int m_nReadPos = 0;
    int m_nWritePos = 0;
    bool m_bWrapped = false;

    // Owned by the thread that runs the transfer.
    std::unique_ptr<std::uint8_t[]> m_pFileBuf;
    bool m_bNeedHeader = true;
    int m_nPacketSize = 0;
    std::int64_t m_nFileSize = 0;
    TransferFault m_transferFault;
    std::uint8_t m_frame[kMaxFrameSize + 1] = {};

    TransferProgressFn m_progress;
    TransferErrorFn m_transferError;
    std::mutex m_traceMutex;
    TraceFn m_trace;
    std::atomic<bool> m_bTracing{false};  // a trace sink is set
};
