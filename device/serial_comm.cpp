#include "device/serial_comm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "device/cancellable_pause.h"
#include "device/device_settings.h"
#include "device/thread_priority.h"
#include "protocol/escaped_text.h"
#include "protocol/raw_field.h"

namespace {

using namespace std::chrono_literals;

// How the reader waits for the unit: at most this long in one go, so that a stop request is seen
// within one cycle. The port delivers at most kChunkSize bytes per read.
constexpr auto kReaderWait = kReadTimeout;
// After a failed read (a dead handle after unplugging) the reader pauses instead of spinning.
constexpr auto kReaderErrorPause = 100ms;
// Close waits this long for the reader thread to notice the stop request.
constexpr auto kReaderStopWait = 1000ms;
// Every attempt of the send-and-wait loop starts with this pause.
constexpr auto kPauseBeforeWrite = 10ms;
// A cancelled run is noticed within this time by any wait or pause of the link.
constexpr std::chrono::milliseconds kCancelPoll = 100ms;

// Waits and attempts of each primitive.
constexpr auto kCmd996Wait = 2000ms;
constexpr int kCmd996Attempts = 2;
constexpr auto kCmd108Wait = 5000ms;
constexpr int kCmd108Attempts = 2;
constexpr int kCmd108MaxItem = 7;
constexpr auto kCmd999HeaderWait = 500ms;
constexpr auto kCmd999SentenceWait = 2000ms;
constexpr int kCmd999Attempts = 2;
constexpr auto kCmd995Wait = 1000ms;
constexpr int kCmd995Attempts = 1;
constexpr int kCmd995MaxIndex = 65535;
constexpr auto kCmd997Wait = 102000ms;
constexpr int kCmd997Attempts = 2;
constexpr auto kCmd109Wait = 2000ms;
constexpr int kCmd109Attempts = 2;
constexpr auto kCmd113Wait = 1000ms;
constexpr int kCmd113Attempts = 2;
constexpr auto kCmd113PauseAfterFailure = 1000ms;
constexpr auto kCmd104Wait = 2000ms;
constexpr int kCmd104Attempts = 2;
constexpr auto kCmd104PauseBefore = 50ms;

// A trace line of what went over the link: the sentence's own line end left off, every other byte
// outside printable ASCII (a date field's raw bytes, a stray CR) shown as <XX>.
std::string Printable(const std::uint8_t* data, int length)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) {
        bytes.remove_suffix(1);
    }
    return EscapeControlCharacters(bytes, NonAsciiBytes::RawBytes);
}

}  // namespace

CSerialComm::CSerialComm(TransferProgressFn progress, std::unique_ptr<SerialPort> port)
    : m_port(std::move(port)), m_pFileBuf(new std::uint8_t[kFileBufferSize]), m_progress(std::move(progress))
{
    InitBuffers();
}

CSerialComm::~CSerialComm()
{
    // The link may be destroyed on another thread than the run's once the run is over.
    m_user.Release();
    Close();
}

void CSerialComm::InitBuffers()
{
    std::memset(m_ring, 0, sizeof m_ring);
    std::memset(m_sentence, 0, sizeof m_sentence);
    m_nReadPos = 0;
    m_nWritePos = 0;
    m_bWrapped = false;
    m_nFileSize = 0;
    SetPacketSize(0);
    m_bNeedHeader = true;
}

bool CSerialComm::Open(const std::string& portName)
{
    Close();
    InitBuffers();
    if (!m_port) {
        m_lastOpenError = SerialError::NotOpen;
        return false;
    }
    m_lastOpenError = m_port->Open(portName);
    if (m_lastOpenError != SerialError::None) {
        return false;
    }
    m_user.Take();
    m_bStop = false;
    m_thread = std::thread([this] { ReceiveThread(); });
    Trace("open " + portName);
    return true;
}

void CSerialComm::Close()
{
    m_user.Check("the serial link");
    if (m_thread.joinable()) {
        m_bStop = true;
        // The reader checks the flag at least every kReaderWait; a std::thread cannot be killed,
        // so joining is the bounded wait (kReaderStopWait is never reached in practice).
        static_assert(kReaderWait + kReaderErrorPause < kReaderStopWait);
        m_thread.join();
    }
    if (m_port && m_port->IsOpen()) {
        m_port->Close();
        Trace("close");
    }
    m_user.Release();
}

bool CSerialComm::IsOpen() const
{
    return m_port && m_port->IsOpen();
}

void CSerialComm::SetTrace(TraceFn trace)
{
    std::lock_guard<std::mutex> lock(m_traceMutex);
    m_bTracing = static_cast<bool>(trace);
    m_trace = std::move(trace);
}

void CSerialComm::Trace(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (m_trace) {
        m_trace(line);
    }
}

// ---- reader thread -------------------------------------------------------------------------

// The reader waits for input without holding the port and then reads only what is queued: a read
// that waited for the unit would keep the worker's next write waiting on a port that serialises
// its I/O (see SerialPort).
void CSerialComm::ReceiveThread()
{
    RaiseCurrentThreadPriority();  // a reply waits for this thread; it lives while the port is open
    std::uint8_t chunk[kChunkSize];
    while (!m_bStop) {
        if (!m_port->WaitForInput(kReaderWait)) {
            continue;
        }
        const int n = m_port->Read(chunk, kChunkSize, std::chrono::milliseconds::zero());
        if (n < 0) {
            std::this_thread::sleep_for(kReaderErrorPause);
            continue;
        }
        if (n > 0) {
            ReceiveChunk(chunk, n);
        }
    }
}

int CSerialComm::UnconsumedCount() const
{
    const int first = FirstUnconsumed();
    if (m_bWrapped) {
        return (kRingSize - first) + m_nWritePos + 1;
    }
    // Everything consumed, also when that ends at the ring's last index (the first unconsumed
    // index is then 0, which the range below would take for a full ring).
    if (m_nReadPos == m_nWritePos) {
        return 0;
    }
    return m_nWritePos >= first ? m_nWritePos - first + 1 : 0;
}

// Where the unconsumed bytes are cut, in logical positions (0 = the first unconsumed byte): the
// last sentence start ("$") and the first line end (CR LF) after it. The raw bytes of a reply
// (protocol/raw_field.h) are data: a "$", CR or LF among them starts or ends nothing.
CSerialComm::Cut CSerialComm::FindCut() const
{
    const bool legacyLayout = m_parser.m_cmd108.m_bLegacyFormat;
    const int unconsumed = UnconsumedCount();
    Cut cut;
    RawFieldTracker sentence;
    bool afterCr = false;
    for (int k = 0; k < unconsumed; ++k) {
        const char c = static_cast<char>(RingAt(k));
        if (sentence.IsData(c)) {
            afterCr = false;
            continue;
        }
        if (c == '$') {
            cut.lastStart = k;
            cut.lineEnd = -1;
            sentence = RawFieldTracker(legacyLayout);
            sentence.IsData(c);
            afterCr = false;
            continue;
        }
        if (c == '\n' && afterCr && cut.lineEnd < 0 && cut.lastStart >= 0) {
            cut.lineEnd = k;
        }
        afterCr = c == '\r';
    }
    if (cut.lastStart < 0 && unconsumed >= 2 && RingAt(unconsumed - 2) == '\r' && RingAt(unconsumed - 1) == '\n') {
        // Without any sentence start only a line end at the very end counts.
        cut.lineEnd = unconsumed - 1;
    }
    return cut;
}

void CSerialComm::Consume(int count)
{
    const int remaining = UnconsumedCount() - count;
    m_nReadPos = (m_nReadPos + count) % kRingSize;
    m_bWrapped = remaining > 0 && FirstUnconsumed() > m_nWritePos;
}

// Hands the first `count` unconsumed bytes to the parser, in runs that fit the sentence buffer.
void CSerialComm::HandOver(int count)
{
    for (int done = 0; done < count;) {
        const int run = std::min(count - done, kSentenceSize);
        for (int i = 0; i < run; ++i) {
            m_sentence[i] = static_cast<char>(RingAt(done + i));
        }
        // Only with a trace sink: the reader hands over every reply, and the text costs.
        if (m_bTracing) {
            Trace("<- " + Printable(reinterpret_cast<const std::uint8_t*>(m_sentence), run));
        }
        m_parser.ParseBuffer(m_sentence, run);
        done += run;
    }
    // The rest of the buffer was never written since it was last cleared.
    std::memset(m_sentence, 0, static_cast<std::size_t>(std::min(count, kSentenceSize)));
}

void CSerialComm::ReceiveChunk(const std::uint8_t* chunk, int n)
{
    for (int i = 0; i < n; ++i) {
        const int next = (m_nWritePos + 1) % kRingSize;
        // Writing at index 0 makes the unconsumed bytes run across the end only when some of
        // them lie before it; after everything up to index 4999 was consumed they start at 0.
        if (next == 0 && FirstUnconsumed() != 0) {
            m_bWrapped = true;
        }
        m_ring[next] = chunk[i];
        m_nWritePos = next;
    }

    const int unconsumed = UnconsumedCount();
    if (unconsumed == 0) {
        return;
    }
    const Cut cut = FindCut();
    // Without a sentence start everything but the last byte goes (it may begin a line end).
    const int p = cut.lastStart < 0 ? unconsumed - 1 : cut.lastStart;

    if (p == 0) {
        // One sentence start, at the front: hand it over once its line end is in.
        if (cut.lineEnd >= 0) {
            HandOver(cut.lineEnd + 1);
            Consume(unconsumed);
        } else if (unconsumed >= kSentenceSize) {
            // Longer than any sentence can be and still no line end: nothing here can be parsed.
            Consume(unconsumed);
        }
        return;
    }

    const int end = cut.lineEnd >= 0 ? cut.lineEnd + 1 : p;
    HandOver(end);
    Consume(end);
}

// ---- send and wait -------------------------------------------------------------------------

namespace {

// What each exchange is, in the words a trace line uses when the unit gave no accepted answer.
std::string DeviceInfoQuery(int item)
{
    switch (item) {
    case Cmd108::kItemSecondFirmware:
        return "second processor's firmware query";
    case Cmd108::kItemMainFirmware:
        return "main firmware query";
    case Cmd108::kItemDeviceId:
        return "device id query";
    case Cmd108::kItemParams:
        return "parameter query";
    case Cmd108::kItemDbVersion:
        return "database version query";
    case Cmd108::kItemRegion:
        return "database region query";
    default:
        return "device information query " + std::to_string(item);
    }
}

std::string FileIdText(int fileId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(fileId) & 0xFFFFu);
    return text;
}

std::string TransferSentence(int type, int fileId)
{
    static const char* const kNames[] = {"transfer start", "frame header", "transfer end"};
    const char* name = type >= 0 && type <= 2 ? kNames[type] : "transfer sentence";
    return std::string(name) + " of file " + FileIdText(fileId);
}

}  // namespace

bool CSerialComm::Pause(std::chrono::milliseconds duration)
{
    return PauseUnless([this] { return Cancelled(); }, duration, kCancelPoll);
}

bool CSerialComm::WaitForReply(ReplyEvent& event, std::chrono::milliseconds timeout)
{
    if (m_cancel == nullptr) {
        return event.Wait(timeout);
    }
    // In slices, so that a cancelled run is not held for a whole reply wait.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!Cancelled()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            return false;
        }
        if (event.Wait(std::min(left, kCancelPoll))) {
            return true;
        }
    }
    return false;
}

bool CSerialComm::WriteToPort(const std::uint8_t* data, int length, bool* reachedPort)
{
    m_user.Check("the serial link");
    if (!m_port || !m_port->IsOpen()) {
        return false;
    }
    if (m_port->Write(data, length)) {
        if (reachedPort != nullptr) {
            *reachedPort = true;
        }
        return true;
    }
    // A write that timed out had its bytes handed over and some may have left; one that failed
    // at once (the unit unplugged, the port gone) sent nothing the unit could act on.
    if (reachedPort != nullptr && m_port->LastError() == SerialError::TimedOut) {
        *reachedPort = true;
    }
    // Whatever of a failed write is still queued must not reach the unit later.
    m_port->PurgeTransmit();
    m_port->ClearError();
    return false;
}

RequestResult CSerialComm::SendAndWait(CVekCmd& cmd, const WaitPolicy& policy, const std::string& what)
{
    RequestResult result;
    for (int attempt = 0; attempt < policy.attempts; ++attempt) {
        if (!Pause(policy.pauseBeforeAttempt + kPauseBeforeWrite)) {
            break;
        }
        // A reply that came after an earlier wait gave up must not satisfy this one.
        cmd.m_hReplyEvent.Reset();
        Trace("-> " + Printable(cmd.m_Request, cmd.m_nRequestLen));
        if (WriteToPort(cmd.m_Request, cmd.m_nRequestLen, &result.reachedPort) &&
            WaitForReply(cmd.m_hReplyEvent, policy.replyWait)) {
            result.confirmed = true;
            return result;
        }
        if (!Pause(policy.pauseAfterFailure)) {
            break;
        }
    }
    if (Cancelled()) {
        Trace("cancelled during the " + what);
    } else {
        Trace("no reply to the " + what + " after " + std::to_string(policy.attempts) + " x " +
              std::to_string(policy.replyWait.count()) + " ms");
    }
    return result;
}

RequestResult CSerialComm::SendCmd996(int nExpected, int nArg)
{
    Cmd996& cmd = m_parser.m_cmd996;
    cmd.m_nExpectedId = nExpected;
    cmd.m_nValue = nArg;
    cmd.BuildRequest();
    return SendAndWait(cmd, {kCmd996Wait, kCmd996Attempts}, "delete of file " + FileIdText(nExpected));
}

std::optional<DeviceInfo> CSerialComm::SendCmd108(int nItem)
{
    if (nItem < 0 || nItem > kCmd108MaxItem) {
        return std::nullopt;
    }
    Cmd108& cmd = m_parser.m_cmd108;
    cmd.m_nSubCommand = nItem;
    cmd.BuildRequest();
    if (!SendAndWait(cmd, {kCmd108Wait, kCmd108Attempts}, DeviceInfoQuery(nItem))) {
        return std::nullopt;
    }
    return cmd.Snapshot();
}

bool CSerialComm::SendCmd999(int nType, int nFileId, int nLength, const std::uint8_t* pData, int nCount)
{
    Cmd999& cmd = m_parser.m_cmd999;
    const bool carriesData = nType != 1;
    if (nLength < 0 || nLength > cmd.m_nMaxPayload || nLength > kMaxFrameSize ||
        (carriesData && nLength > 0 && pData == nullptr)) {
        return false;
    }
    cmd.m_nType = nType;
    cmd.m_nFileId = nFileId;
    cmd.m_nLength = nLength;
    cmd.m_nCount = nCount;
    if (carriesData && nLength > 0) {
        std::memcpy(cmd.m_Data, pData, static_cast<std::size_t>(nLength));
    }
    cmd.m_bRawSent = false;
    cmd.BuildRequest();
    return SendAndWait(cmd, {nType == 1 ? kCmd999HeaderWait : kCmd999SentenceWait, kCmd999Attempts},
                       TransferSentence(nType, nFileId));
}

std::optional<DeviceFileEntry> CSerialComm::SendCmd995(int nId)
{
    if (nId < 1 || nId > kCmd995MaxIndex) {
        return std::nullopt;
    }
    Cmd995& cmd = m_parser.m_cmd995;
    cmd.m_nIndex = nId;
    cmd.BuildRequest();
    if (!SendAndWait(cmd, {kCmd995Wait, kCmd995Attempts}, "file table query " + std::to_string(nId))) {
        return std::nullopt;
    }
    return DeviceFileEntry{static_cast<std::uint32_t>(cmd.m_nFileId), static_cast<std::uint32_t>(cmd.m_nFileValue)};
}

RequestResult CSerialComm::SendCmd997()
{
    Cmd997& cmd = m_parser.m_cmd997;
    cmd.BuildRequest();
    return SendAndWait(cmd, {kCmd997Wait, kCmd997Attempts}, "flash format");
}

RequestResult CSerialComm::SendCmd109()
{
    Cmd109& cmd = m_parser.m_cmd109;
    cmd.BuildRequest();
    return SendAndWait(cmd, {kCmd109Wait, kCmd109Attempts}, "POI clear");
}

bool CSerialComm::SetCmd113()
{
    Cmd113& cmd = m_parser.m_cmd113;
    cmd.m_nArgument = 1;
    cmd.BuildRequest();
    return SendAndWait(cmd, {kCmd113Wait, kCmd113Attempts, 0ms, kCmd113PauseAfterFailure}, "link request");
}

int CSerialComm::GetCmd113()
{
    Cmd113& cmd = m_parser.m_cmd113;
    cmd.m_nArgument = 0;
    cmd.BuildRequest();
    if (!SendAndWait(cmd, {kCmd113Wait, kCmd113Attempts}, "link state query")) {
        return 0;
    }
    return cmd.m_nLinkState;
}

RequestResult CSerialComm::SetDeviceParams(const DeviceSettings& settings)
{
    Cmd104& cmd = m_parser.m_cmd104;
    std::uint8_t payload[kDeviceSettingsPayloadSize];
    EncodeDeviceSettings(settings, cmd.m_bLegacyFormat, payload);
    cmd.SetPayload(payload);
    cmd.BuildRequest();
    return SendAndWait(cmd, {kCmd104Wait, kCmd104Attempts, kCmd104PauseBefore}, "parameter write");
}

void CSerialComm::SetPacketSize(int size)
{
    m_nPacketSize = size;
    m_parser.m_cmd999.m_nMaxPayload = size;
}

void CSerialComm::SetLegacyFormat(bool legacy)
{
    m_parser.m_cmd104.m_bLegacyFormat = legacy;
    m_parser.m_cmd108.m_bLegacyFormat = legacy;
}
