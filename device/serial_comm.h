#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/serial_port.h"
#include "protocol/nmea.h"

// Called from the transferring thread after each acknowledged frame and once at the end of each
// file: the unit's count of bytes done and the size of the file being sent.
using TransferProgressFn = std::function<void(int done, int total)>;
// Told when reading the file being sent fails: the system's text for the error.
using TransferErrorFn = std::function<void(const std::string& systemText)>;
// One line of the link's traffic (requests, reply runs, frames), for diagnostics.
using TraceFn = std::function<void(const std::string& line)>;

// The program's one connection to the unit: the port, the reader thread that cuts the unit's
// "$LOG" replies out of a ring buffer and hands them to the parser, the send-and-wait primitives
// and the file transfer. Primitives and transfers are called from one worker thread at a time;
// Open and Close from the thread that owns the object.
class CSerialComm {
public:
    static constexpr int kRingSize = 5000;
    static constexpr int kSentenceSize = 4196;
    static constexpr int kChunkSize = 64;
    static constexpr int kFileBufferSize = 1126400;
    static constexpr int kMaxFrameSize = 16384;

    explicit CSerialComm(TransferProgressFn progress = {}, std::unique_ptr<SerialPort> port = CreateSerialPort());
    ~CSerialComm();
    CSerialComm(const CSerialComm&) = delete;
    CSerialComm& operator=(const CSerialComm&) = delete;

    void InitBuffers();
    // Opens the port as listed ("ttyACM0") or by device path and starts the reader thread.
    bool Open(const std::string& portName);
    void Close();
    bool IsOpen() const;
    SerialError LastOpenError() const { return m_lastOpenError; }

    // Send-and-wait primitives.
    bool SendCmd996(int nExpected, int nArg);
    bool SendCmd108(int nItem);
    bool SendCmd999(int nType, int nFileId, int nLength, const std::uint8_t* pData, int nCount);
    bool SendCmd995(int nId, int* pnFirst, int* pnSecond);
    bool SendCmd997();
    bool SendCmd109();
    bool SetCmd113();
    int GetCmd113();
    bool SetDeviceParams(int utcOffsetHours, int amMode, int amSpeedLimit, int cameraSpeedLimit, const char* deviceId,
                         int functionType, int speedCompensation, int roadAlert, int alarmHour, int alarmMinute,
                         int criticalAlert);

    // File transfer.
    bool SendFile(const std::filesystem::path& path);
    bool SendFileAs(int nFileId, const std::filesystem::path& path);
    bool SendFileData(int nFileId, const std::filesystem::path& path);
    bool SendBlock(int nFileId, const std::uint8_t* pBlock, int nBlockLen);
    bool SendPacket(int nFileId, int nLen, const std::uint8_t* pPacket, int nCount);

    void SetProgressCallback(TransferProgressFn progress) { m_progress = std::move(progress); }
    void SetTransferErrorCallback(TransferErrorFn onError) { m_transferError = std::move(onError); }
    // The sink may be called from the reader thread and from the worker at the same time.
    void SetTrace(TraceFn trace);

    CNMEA m_parser;
    // Frame size of the next transfer; set together with m_parser.m_cmd999.m_nMaxPayload.
    std::atomic<int> m_nPacketSize{0};
    std::atomic<int> m_nFileSize{0};

private:
    struct WaitPolicy {
        std::chrono::milliseconds replyWait;
        int attempts;
        std::chrono::milliseconds pauseBeforeAttempt{0};
        std::chrono::milliseconds pauseAfterFailure{0};
    };

    bool SendAndWait(CVekCmd& cmd, const WaitPolicy& policy);
    bool WriteToPort(const std::uint8_t* data, int length);
    void NotifyProgress();
    void Trace(const std::string& line);

    void ReceiveThread();
    void ReceiveChunk(const std::uint8_t* chunk, int n);
    void HandOver(int count);
    std::uint8_t RingAt(int logical) const { return m_ring[(FirstUnconsumed() + logical) % kRingSize]; }
    int FirstUnconsumed() const { return (m_nReadPos + 1) % kRingSize; }
    int UnconsumedCount() const;
    int LastSentenceStart();
    void Consume(int count);

    std::unique_ptr<SerialPort> m_port;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    SerialError m_lastOpenError = SerialError::None;

    // Owned by the reader thread while it runs.
    std::uint8_t m_ring[kRingSize] = {};
    char m_sentence[kSentenceSize] = {};
    int m_nReadPos = 0;
    int m_nWritePos = 0;
    bool m_bWrapped = false;

    // Owned by the transferring worker.
    std::unique_ptr<std::uint8_t[]> m_pFileBuf;
    bool m_bNeedHeader = true;
    std::uint8_t m_frame[kMaxFrameSize + 1] = {};

    TransferProgressFn m_progress;
    TransferErrorFn m_transferError;
    std::mutex m_traceMutex;
    TraceFn m_trace;
};
