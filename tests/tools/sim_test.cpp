// Drives the simulated unit through its pseudo-terminal with raw bytes, as the PC side would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "protocol/checksum.h"
#include "tools/sim/request_reader.h"
#include "tools/sim/vek_simulator.h"

namespace vsim {
// Readable failure messages for table comparisons.
void PrintTo(const SimFileEntry& e, std::ostream* os)
{
    *os << std::hex << e.id << std::dec << ":" << e.value;
}
// Prints the id in hex and the value in decimal, so 0xFF02 with 3 prints ff02:3.
void PrintTo(const SimDelete& d, std::ostream* os)
{
    *os << std::hex << d.id << std::dec << ":" << d.value;
}
}  // namespace vsim

namespace {

using namespace std::chrono_literals;
using vsim::SimConfig;
using vsim::SimDelete;
using vsim::SimFileEntry;
using vsim::UsesLegacyForm;
using vsim::VekSimulator;
using Bytes = std::vector<std::uint8_t>;

// Bounds every wait so that a silent unit fails a test instead of hanging it.
constexpr std::chrono::milliseconds kReplyBound{3000};

// Two upper-case hex digits of the low byte: 0x3B gives "3B" and 0x1FF gives "FF"; the buffer
// holds the two digits and the terminator.
std::string Hex2(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// XOR checksum over a range of bytes; Request starts it at 1 so the '$' is left out, and
// CheckedBody stops it at the '*'.
std::uint8_t Xor(const std::string& bytes, std::size_t from, std::size_t to)
{
    return CalcXorChecksum(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(from),
                           static_cast<int>(to));
}

// "$" + body + "*HH\r\n"; body may hold raw bytes.
std::string Request(const std::string& body)
{
    const std::string sentence = "$" + body;
    // Checksum over the body only, then '*', two hex digits and CR LF: "PROY113,0" is framed as
    // "$PROY113,0*3B\r\n".
    return sentence + "*" + Hex2(Xor(sentence, 1, sentence.size())) + "\r\n";
}

// The body of a reply ("LOG..." between "$" and "*") after checking its frame and checksum.
std::string CheckedBody(const std::string& reply)
{
    // The last '*' marks the checksum, so a '*' inside the body does not cut it short.
    const std::size_t star = reply.rfind('*');
    // Eight bytes is the shortest possible reply: "$LOG", '*', two hex digits and CR LF; the '*'
    // must be followed by exactly two digits and CR LF.
    if (reply.size() < 8 || reply.compare(0, 4, "$LOG") != 0 || star == std::string::npos || star + 5 != reply.size() ||
        reply.compare(star + 3, 2, "\r\n") != 0) {
        // The empty body then fails the caller's comparison too, with this message saying why.
        ADD_FAILURE() << "not a framed reply: " << reply;
        return {};
    }
    EXPECT_EQ(reply.substr(star + 1, 2), Hex2(Xor(reply, 1, star))) << reply;
    // Strips the '$' and the checksum tail: "$LOG113,1,0*76\r\n" gives "LOG113,1,0".
    return reply.substr(1, star - 1);
}

Bytes Frame(const Bytes& data, bool goodXor = true)
{
    Bytes frame = data;
    // A data frame is its bytes plus one XOR byte over all of them, with no framing characters; a
    // bad frame XORs that byte with 0x5A, which always changes it.
    const std::uint8_t sum = CalcXorChecksum(data.data(), 0, static_cast<int>(data.size()));
    frame.push_back(goodXor ? sum : static_cast<std::uint8_t>(sum ^ 0x5A));
    return frame;
}

// A unit on a pseudo-terminal and the PC's end of the line.
class SimLine : public ::testing::Test {
protected:
    // Each unit counts inputs from zero, so the count of sent inputs restarts with it; the port is
    // opened only after Start has made its terminal.
    void StartUnit(SimConfig config)
    {
        m_sim = std::make_unique<VekSimulator>(std::move(config));
        m_inputsSent = 0;
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        OpenPort();
    }

    void OpenPort()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        m_fd = ::open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(m_fd, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(m_fd, &tio), 0);
        // Raw mode means no echo, no line buffering and no CR or LF translation, so frame bytes
        // such as '\r' and '\n' reach the unit as sent.
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(m_fd, TCSANOW, &tio), 0);
    }

    // Marks the port closed, so a second call, as from TearDown after a test closed it, does
    // nothing.
    void ClosePort()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    void TearDown() override
    {
        // The port is closed before the unit stops; tests that start several units in turn also
        // call this between them.
        ClosePort();
        if (m_sim) {
            m_sim->Stop();
        }
    }

    void Send(const std::string& bytes) { SendBytes(Bytes(bytes.begin(), bytes.end())); }

    void SendBytes(const Bytes& bytes)
    {
        // One input per call, whatever it holds: Silent waits until the unit has dealt with this
        // many, so each request must go in a single call.
        ++m_inputsSent;
        std::size_t done = 0;
        // write may take fewer bytes than asked; the loop sends the rest.
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
    }

    // One reply up to its LF, or what came before the bound ran out.
    std::string ReadReply()
    {
        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + kReplyBound;
        // Reads one byte at a time up to CR LF, so bytes of a following reply stay on the line;
        // the deadline covers the whole reply.
        while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            // Gives up on an exhausted bound, a poll timeout or a poll error, and returns the
            // partial reply, which CheckedBody then reports.
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char byte = 0;
            if (::read(m_fd, &byte, 1) != 1) {
                break;
            }
            reply += byte;
        }
        return reply;
    }

    std::string Ask(const std::string& body)
    {
        Send(Request(body));
        return CheckedBody(ReadReply());
    }

    // Once the unit has dealt with everything sent so far, nothing may be waiting on the line.
    bool Silent()
    {
        // Without this wait, a reply still being made would slip past the zero-timeout poll and
        // the line would look silent.
        EXPECT_TRUE(m_sim->WaitForInputs(m_inputsSent, kReplyBound));
        pollfd pfd{m_fd, POLLIN, 0};
        // Zero timeout: true only if no byte is waiting right now.
        return ::poll(&pfd, 1, 0) == 0;
    }

    std::unique_ptr<VekSimulator> m_sim;
    int m_fd = -1;
    std::size_t m_inputsSent = 0;
};

// The unit the reply tables below are written against: firmware, id, parameters, database issue
// and date, and a three-entry file table.
SimConfig KnownUnit()
{
    SimConfig config;
    config.mainFirmware = "1.4.0.2";
    config.secondFirmware = "2.0.1";
    config.deviceId = "VK5A0012345";
    config.params = {1, 2, 7, 30, 2, -5, -16, 1, 60, 100};
    config.poiCount = 12;
    config.dbIssue = 42;
    // The date shows in page 4 as 07E70C01: 2023 is 0x07E7, 12 is 0x0C and 1 is 0x01.
    config.dbYear = 2023;
    config.dbMonth = 12;
    config.dbDay = 1;
    config.region = "TW";
    config.files = {{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}};
    return config;
}

TEST(SimRequestReader, FindsEveryRequestAmongNoiseAndTornStarts)
{
    // Line noise and sentences cut short (as after a replug) must not swallow the next request,
    // however the bytes are split into reads.
    const std::string torn[] = {"", "$", "$PRO", "$PROY9", "$PROY108,1", "$PROY999,0,1,99999,0,", "$PROY104,32,"};
    // Fixed seed, so every run builds the same stream and cuts it at the same places.
    std::mt19937 random(20240229);
    std::string stream;
    constexpr int kRequests = 300;
    for (int i = 1; i <= kRequests; ++i) {
        const int noise = static_cast<int>(random() % 24);
        for (int k = 0; k < noise; ++k) {
            const auto byte = static_cast<char>(random() % 256);
            // Noise never holds a '$', so only the torn starts and the real requests begin
            // sentences.
            stream += byte == '$' ? '#' : byte;
        }
        stream += torn[random() % std::size(torn)];
        stream += Request("PROY995," + std::to_string(i));
    }
    vsim::RequestReader reader;
    std::vector<int> found;
    for (std::size_t pos = 0; pos < stream.size();) {
        // Feeds the stream in pieces of 1 to 40 bytes, so sentences are cut at every kind of place
        // between reads.
        const std::size_t piece = std::min<std::size_t>(1 + random() % 40, stream.size() - pos);
        reader.Append(reinterpret_cast<const std::uint8_t*>(stream.data() + pos), piece);
        pos += piece;
        // Takes every input the bytes so far complete before the next piece arrives.
        while (auto input = reader.Next(0)) {
            const auto& request = std::get<vsim::SimRequest>(*input);
            // Torn starts may come out as requests of their own; only good 995 requests carry a
            // number to collect.
            if (request.checksumOk && request.command == 995) {
                found.push_back(std::stoi(request.fields.at(0)));
            }
        }
    }
    std::vector<int> expected(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        expected[static_cast<std::size_t>(i)] = i + 1;
    }
    // Each of the 300 requests, once, in order.
    EXPECT_EQ(found, expected);
}

TEST_F(SimLine, AnswersEachRequestWithAChecksummedReply)
{
    StartUnit(KnownUnit());
    struct Case {
        const char* request;
        const char* reply;
    };
    // In order: the 113 query shows state 0, 113,1 sets it, and the next query shows 1; 995,4 is
    // past the three entries and gets a failure reply; after 109, page 3 ends in 0 instead of the
    // POI count 12.
    const Case cases[] = {
        {"PROY113,0", "LOG113,1,0"},
        {"PROY113,1", "LOG113,1"},
        {"PROY113,0", "LOG113,1,1"},
        {"PROY108,0,", "LOG108,1,0,2.0.1"},
        {"PROY108,1,", "LOG108,1,1,1.4.0.2"},
        {"PROY108,2,", "LOG108,1,2,VK5A0012345"},
        {"PROY108,3,", "LOG108,1,3,1,2,7,30,2,-5,90,1,60,100,12"},
        {"PROY108,4,", "LOG108,1,4,42,07E70C01"},
        {"PROY108,7,", "LOG108,1,7,WT"},
        {"PROY995,1", "LOG995,1,1,65280,1"},
        {"PROY995,3", "LOG995,1,3,65282,3"},
        {"PROY995,4", "LOG995,0,4"},
        {"PROY109", "LOG109,1"},
        {"PROY108,3,", "LOG108,1,3,1,2,7,30,2,-5,90,1,60,100,0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.request), c.reply) << c.request;
    }
    // Pages 5 and 6 and command 114 get no reply at all.
    for (const char* unanswered : {"PROY108,5,", "PROY108,6,", "PROY114,0"}) {
        Send(Request(unanswered));
        EXPECT_TRUE(Silent()) << unanswered;
    }
}

TEST_F(SimLine, LegacyFirmwareAnswersInTheOldForms)
{
    struct Case {
        const char* firmware;
        bool forced;
    };
    // The old forms come either from old firmware or from the legacy flag on new firmware.
    for (const Case& c : {Case{"1.0.0.3", false}, Case{"1.4.0.2", true}}) {
        SimConfig config = KnownUnit();
        config.mainFirmware = c.firmware;
        config.legacy = c.forced;
        StartUnit(config);
        // Old page 3 leaves out the first fields of the new one; old page 4 sends the date as four
        // raw bytes instead of hex text.
        EXPECT_EQ(Ask("PROY108,3,"), "LOG108,1,3,0,2,-5,90,1,60,100,12") << c.firmware;
        // Length given as 14 text bytes plus the four raw ones.
        EXPECT_EQ(Ask("PROY108,4,"), std::string("LOG108,1,4,42,\x07\xE7\x0C\x01", 18)) << c.firmware;
        // Stops this unit so the next loop pass starts a fresh one.
        TearDown();
    }
}

TEST_F(SimLine, IgnoresABadChecksumAndNoiseButKeepsAnswering)
{
    StartUnit(KnownUnit());
    std::string bad = Request("PROY113,0");
    // bad ends in "*HH\r\n", so size - 3 is the second checksum digit; it is swapped for a
    // different digit, so the checksum is always wrong.
    bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';
    Send(bad);
    EXPECT_TRUE(Silent());
    // Noise with a broken reply start between CR LFs; it is not recorded as a request, as the
    // count of two below shows.
    Send("\r\nxx$LO\r\n");
    EXPECT_EQ(Ask("PROY113,0"), "LOG113,1,0");
    // The unit records the bad request too, without answering it.
    const auto requests = m_sim->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].checksumOk);
    EXPECT_TRUE(requests[1].checksumOk);
}

TEST_F(SimLine, StoresTheParameterPayloadOfBothRequestForms)
{
    StartUnit(KnownUnit());
    // Raw bytes that would end or split a line-based request.
    Bytes raw(32);
    // A varied pattern, then the bytes that end or split sentences at indexes 3 to 7.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<std::uint8_t>(i * 37 + 1);
    }
    raw[3] = '\r';
    raw[4] = '\n';
    raw[5] = '*';
    raw[6] = '$';
    raw[7] = ',';
    // The hex form carries the bytes reversed, so the two forms store different payloads and a
    // mix-up shows.
    const Bytes viaHex(raw.rbegin(), raw.rend());
    std::string hex;
    for (std::uint8_t b : viaHex) {
        hex += Hex2(b);
    }
    struct Form {
        std::string body;
        Bytes payload;
    };
    // Binary form: 32 is the raw byte count; hex form: 64 is the count of hex digits for the same
    // 32 bytes, and both replies give 32.
    const Form forms[] = {{"PROY104,32," + std::string(raw.begin(), raw.end()), raw}, {"PROY104,64," + hex, viaHex}};
    for (const Form& form : forms) {
        EXPECT_EQ(Ask(form.body), "LOG104,1,32");
        const auto stored = m_sim->LastParamsPayload();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(Bytes(stored->begin(), stored->end()), form.payload);
    }
}

TEST_F(SimLine, AWrittenParameterRecordReadsBackAsWrittenUnlessRefused)
{
    // Identification code, then critical alert 1, road alert 1, alarm 22:45, function type 3,
    // speed compensation -9, UTC offset -5.5 h, AM mode 2, limits 110 and 240 big-endian.
    Bytes payload(32);
    const std::string id = "NEWID-77";
    std::copy(id.begin(), id.end(), payload.begin());
    // Bytes 20 to 31 of the record, in the order listed above; the identification code fills the
    // start, zero-padded.
    const std::uint8_t tail[] = {1, 1, 22, 45, 3, 0x89, 0x8B, 2, 0, 110, 0, 240};
    std::copy(std::begin(tail), std::end(tail), payload.begin() + 20);
    std::string hex;
    for (std::uint8_t b : payload) {
        hex += Hex2(b);
    }
    struct Form {
        const char* firmware;
        std::string request;
        const char* params;
    };
    const Form forms[] = {
        {"1.4.0.2", "PROY104,64," + hex, "LOG108,1,3,1,1,22,45,3,-9,8B,2,110,240,12"},
        // The old firmware has no alert and alarm settings and keeps its own.
        {"1.0.0.3", "PROY104,32," + std::string(payload.begin(), payload.end()), "LOG108,1,3,0,3,-9,8B,2,110,240,12"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.firmware);
        SimConfig config = KnownUnit();
        config.mainFirmware = form.firmware;
        StartUnit(config);
        EXPECT_EQ(Ask(form.request), "LOG104,1,32");
        EXPECT_EQ(Ask("PROY108,3,"), form.params);
        EXPECT_EQ(Ask("PROY108,2,"), "LOG108,1,2,NEWID-77");
        // A legacy unit keeps the road alert it had (2 in KnownUnit); a new one takes the written
        // 1.
        EXPECT_EQ(m_sim->Config().params.roadAlert, UsesLegacyForm(config) ? 2 : 1);
        TearDown();
    }

    StartUnit(KnownUnit());
    // A refused record gets no reply and changes nothing, and no payload is kept.
    m_sim->Faults().SetRefuseParams(true);
    Send(Request("PROY104,64," + hex));
    EXPECT_TRUE(Silent());
    EXPECT_EQ(Ask("PROY108,3,"), "LOG108,1,3,1,2,7,30,2,-5,90,1,60,100,12");
    EXPECT_FALSE(m_sim->LastParamsPayload().has_value());
}

class SimTransfer : public SimLine {
protected:
    void SetUp() override
    {
        // One flash directory per process, so runs side by side do not share files; it is removed
        // first so files from an earlier run cannot show.
        m_flash = std::filesystem::temp_directory_path() / ("vek_sim_flash_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_flash);
        SimConfig config = KnownUnit();
        // One configured entry, so received files follow it in the table.
        config.files = {{0xFF01, 5}};
        config.flashDir = m_flash.string();
        StartUnit(config);
    }

    void TearDown() override
    {
        SimLine::TearDown();
        // Removes the files after the unit has stopped.
        std::filesystem::remove_all(m_flash);
    }

    Bytes FlashFile(const char* name) const
    {
        std::ifstream in(m_flash / name, std::ios::binary);
        // A file that does not exist reads as no bytes.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string SendFrame(const Bytes& data, bool goodXor = true)
    {
        SendBytes(Frame(data, goodXor));
        return CheckedBody(ReadReply());
    }

    // Start, one header, one frame, end: each must be taken.
    void SendWholeFile(std::uint16_t id, const Bytes& data)
    {
        const std::string idText = std::to_string(id);
        const std::string size = std::to_string(data.size());
        // 999,1 announces the frame size and how many frames follow, here the whole file in one.
        ASSERT_EQ(Ask("PROY999,0," + idText + ",1,0,0"), "LOG999,1," + idText + ",1,1");
        ASSERT_EQ(Ask("PROY999,1," + idText + "," + size + ",1"), "LOG999,1," + idText + "," + size + ",1");
        // The frame's reply is the running byte count, here the file's size.
        ASSERT_EQ(SendFrame(data), "LOG999,1," + size);
        ASSERT_EQ(Ask("PROY999,2," + idText + ",1,0,0"), "LOG999,1," + idText + ",1,1");
    }

    std::filesystem::path m_flash;
};

TEST_F(SimTransfer, ReportsTheVersionOfTheHeaderPieceItReceived)
{
    // FF00.bin: "%CDB", year 2024 (07 E8), March, the 7th, issue 1234 (04 D2), big-endian.
    Bytes header(44, 0);
    const std::uint8_t start[] = {'%', 'C', 'D', 'B', 0x07, 0xE8, 3, 7, 0x04, 0xD2};
    std::copy(std::begin(start), std::end(start), header.begin());
    // Before any FF00 piece, the version comes from the configuration.
    EXPECT_EQ(Ask("PROY108,4,"), "LOG108,1,4,42,07E70C01");
    // Another piece does not change what the unit reports.
    SendWholeFile(0xFF02, Bytes(36, 0x11));
    EXPECT_EQ(Ask("PROY108,4,"), "LOG108,1,4,42,07E70C01");
    // Only the FF00 piece sets the version: issue 1234 and date 07E80307 come from its header
    // bytes.
    SendWholeFile(0xFF00, header);
    EXPECT_EQ(Ask("PROY108,4,"), "LOG108,1,4,1234,07E80307");
}

TEST_F(SimTransfer, ReceivesAFileByteExactThroughRefusedAndRepeatedFrames)
{
    // 11264-byte frames; the file is two full frames and a 100-byte tail, 22628 bytes in all.
    constexpr std::size_t kFrame = 11264;
    constexpr std::size_t kTail = 100;
    Bytes file(2 * kFrame + kTail);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Line ends, "*" and "$" all over the data: frames must be cut by length.
        static const std::uint8_t kTricky[] = {'\r', '\n', '*', '$', 'P', ','};
        // Every seventh byte is one of the sentence characters: index 0 gets '\r' and index 7 gets
        // '\n'.
        file[i] = i % 7 == 0 ? kTricky[i % 6] : static_cast<std::uint8_t>(i * 131 + 7);
    }
    const Bytes first(file.begin(), file.begin() + kFrame);
    const Bytes second(file.begin() + kFrame, file.begin() + 2 * kFrame);
    const Bytes tail(file.begin() + 2 * kFrame, file.end());
    // The third frame of the session is refused, with the bad-checksum frame counted among the
    // three.
    m_sim->Faults().RefuseFrame(3);

    EXPECT_EQ(Ask("PROY999,0,65280,1,0,0"), "LOG999,1,65280,1,1");
    // Announces 11264-byte frames, two of them.
    EXPECT_EQ(Ask("PROY999,1,65280,11264,2"), "LOG999,1,65280,11264,1");
    // A bad checksum is refused with the count still 0, and the PC resends.
    EXPECT_EQ(SendFrame(first, false), "LOG999,2,0");
    EXPECT_EQ(SendFrame(first), "LOG999,1,11264");
    EXPECT_EQ(SendFrame(second), "LOG999,2,11264");  // frame 3 of the session, refused by the fault
    EXPECT_EQ(SendFrame(second), "LOG999,1,22528");
    // A new header announces the 100-byte tail as one frame.
    EXPECT_EQ(Ask("PROY999,1,65280,100,1"), "LOG999,1,65280,100,1");
    EXPECT_EQ(SendFrame(tail), "LOG999,1,22628");
    EXPECT_EQ(Ask("PROY999,2,65280,1,0,0"), "LOG999,1,65280,1,1");

    EXPECT_EQ(FlashFile("FF00.bin"), file);
    EXPECT_EQ(m_sim->StoredFile(0xFF00), file);
    EXPECT_EQ(m_sim->FilesReceived(), std::vector<std::uint16_t>{0xFF00});
    // The received file goes after the configured entry, with value 1.
    EXPECT_EQ(m_sim->FileTable(), (std::vector<SimFileEntry>{{0xFF01, 5}, {0xFF00, 1}}));
    const auto frames = m_sim->Frames();
    // Every frame is logged, refused ones included: bad checksum, taken, refused by the fault,
    // taken, taken.
    ASSERT_EQ(frames.size(), 5u);
    const bool expectedXor[] = {false, true, true, true, true};
    const bool expectedTaken[] = {false, true, false, true, true};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].xorOk, expectedXor[i]) << i;
        EXPECT_EQ(frames[i].taken, expectedTaken[i]) << i;
    }
    EXPECT_EQ(frames[4].size, kTail);
}

TEST_F(SimTransfer, ASentenceWhileFramesAreDueEndsTheFrames)
{
    // The PC gives up after one of two announced frames and closes the file: the unit keeps what
    // it took, and the end sentence is not swallowed as frame data.
    const Bytes part{'$', 'P', 'R', 'O', 'Y', '\r', '\n', 0x00};
    EXPECT_EQ(Ask("PROY999,0,65282,1,0,0"), "LOG999,1,65282,1,1");
    // Two frames of 8 bytes are announced but only one is sent; the end sentence that follows is
    // still read as a sentence.
    EXPECT_EQ(Ask("PROY999,1,65282,8,2"), "LOG999,1,65282,8,1");
    EXPECT_EQ(SendFrame(part), "LOG999,1,8");
    EXPECT_EQ(Ask("PROY999,2,65282,1,0,0"), "LOG999,1,65282,1,1");
    EXPECT_EQ(FlashFile("FF02.bin"), part);
    // Replacing a file keeps its table place but gives it a fresh value.
    EXPECT_EQ(Ask("PROY999,0,65281,1,0,0"), "LOG999,1,65281,1,1");
    EXPECT_EQ(Ask("PROY999,2,65281,1,0,0"), "LOG999,1,65281,1,1");
    // FF01 stays first but now has 2, and FF02 is added with 1: here the values follow the order
    // in which the two files were closed.
    EXPECT_EQ(m_sim->FileTable(), (std::vector<SimFileEntry>{{0xFF01, 2}, {0xFF02, 1}}));
    // No frames were sent for FF01, so its flash file is empty.
    EXPECT_EQ(FlashFile("FF01.bin"), Bytes{});
}

TEST_F(SimTransfer, DeletesByValueWith44StandingForTheNewestDatabasePiece)
{
    // Replaces the table; FF02.bin is on disk, so the delete must remove it.
    m_sim->SetFiles({{0xFF00, 1}, {0xFF01, 2}, {0xFF02, 3}, {0x0001, 5}});
    std::filesystem::create_directories(m_flash);
    std::ofstream(m_flash / "FF02.bin") << "old";
    struct Case {
        const char* request;
        const char* reply;
    };
    // 996 with a value deletes the entry holding it and names its id. 44 takes the highest FF0x
    // piece left: FF01 once FF02 is gone, then FF00. A value with no match, 9 or a 44 with no
    // piece left, gets "0,1".
    const Case cases[] = {
        {"PROY996,3", "LOG996,1,65282,0"},  {"PROY996,44", "LOG996,1,65281,0"}, {"PROY996,9", "LOG996,1,0,1"},
        {"PROY996,44", "LOG996,1,65280,0"}, {"PROY996,44", "LOG996,1,0,1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.request), c.reply) << c.request;
    }
    // Deletes are logged with the value asked, so the two made by 44 show 44, not the entries' own
    // values.
    EXPECT_EQ(m_sim->Deletes(), (std::vector<SimDelete>{{0xFF02, 3}, {0xFF01, 44}, {0xFF00, 44}}));
    EXPECT_EQ(m_sim->FileTable(), (std::vector<SimFileEntry>{{0x0001, 5}}));
    EXPECT_FALSE(std::filesystem::exists(m_flash / "FF02.bin"));

    m_sim->Faults().SetRefuseDelete(true);
    // A refused delete answers as if nothing matched, and the entry with 5 stays.
    EXPECT_EQ(Ask("PROY996,5"), "LOG996,1,0,1");
    m_sim->Faults().SetRefuseDelete(false);
    // 997 formats, and the table empties.
    EXPECT_EQ(Ask("PROY997"), "LOG997,1,0,0");
    EXPECT_TRUE(m_sim->FileTable().empty());
}

TEST_F(SimTransfer, FilesOfAnyIdAreListedAndAFormatErasesThemOnlyAfterItsDuration)
{
    const std::uint16_t ids[] = {0x0000, 0x0001, 0x001A, 0x1234};
    for (std::uint16_t id : ids) {
        SCOPED_TRACE(id);
        // Sizes 16 to 22, so the files differ in length; the id's low byte fills them.
        const Bytes data(16 + id % 7, static_cast<std::uint8_t>(id));
        SendWholeFile(id, data);
        EXPECT_EQ(m_sim->StoredFile(id), data);
        EXPECT_EQ(FlashFile(vsim::FlashStore::FileName(id).c_str()), data);
    }
    std::vector<std::uint16_t> listed;
    // Indexes 1 to 5: the configured entry, then the four files in the order they were sent.
    for (std::size_t index = 1; index <= std::size(ids) + 1; ++index) {
        unsigned reportedIndex = 0;
        unsigned id = 0;
        int value = 0;
        const std::string entry = Ask("PROY995," + std::to_string(index));
        ASSERT_EQ(std::sscanf(entry.c_str(), "LOG995,1,%u,%u,%d", &reportedIndex, &id, &value), 3) << entry;
        EXPECT_EQ(reportedIndex, index);
        EXPECT_NE(value, 0) << entry;
        listed.push_back(static_cast<std::uint16_t>(id));
    }
    EXPECT_EQ(listed, (std::vector<std::uint16_t>{0xFF01, 0x0000, 0x0001, 0x001A, 0x1234}));
    // Past the last entry: failure reply.
    EXPECT_EQ(Ask("PROY995,6"), "LOG995,0,6");

    constexpr auto kFormatting = 300ms;
    m_sim->SetFormatDelay(kFormatting);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask("PROY997"), "LOG997,1,0,0");
    // The format's reply waits out the whole duration.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, kFormatting);
    // Afterwards the table is empty and every file is gone from flash.
    EXPECT_EQ(Ask("PROY995,1"), "LOG995,0,1");
    for (std::uint16_t id : ids) {
        EXPECT_FALSE(m_sim->StoredFile(id).has_value()) << id;
        EXPECT_FALSE(std::filesystem::exists(m_flash / vsim::FlashStore::FileName(id))) << id;
    }
}

TEST_F(SimTransfer, RefusalsAimedAtOneFileSpareTheOthers)
{
    // Refuses the first start of file 2 and the first two frames of file 3; each refusal is
    // counted for its own file, so the other file's steps go through.
    m_sim->Faults().RefuseFileStart(0x0002, 1);
    m_sim->Faults().RefuseFileFrames(0x0003, 2);
    const Bytes data{1, 2, 3, 4};
    struct Step {
        const char* request;  // a data frame when null
        const char* reply;
    };
    const Step steps[] = {
        {"PROY999,0,2,1,0,0", "LOG999,0,2,1,0"},
        {"PROY999,0,2,1,0,0", "LOG999,1,2,1,1"},
        {"PROY999,1,2,4,1", "LOG999,1,2,4,1"},
        {nullptr, "LOG999,1,4"},
        {"PROY999,2,2,1,0,0", "LOG999,1,2,1,1"},
        {"PROY999,0,3,1,0,0", "LOG999,1,3,1,1"},
        {"PROY999,1,3,4,1", "LOG999,1,3,4,1"},
        {nullptr, "LOG999,2,0"},
        {nullptr, "LOG999,2,0"},
        {nullptr, "LOG999,1,4"},
        {"PROY999,2,3,1,0,0", "LOG999,1,3,1,1"},
    };
    for (const Step& step : steps) {
        // A null request sends the 4-byte data frame instead.
        EXPECT_EQ(step.request ? Ask(step.request) : SendFrame(data), step.reply)
            << (step.request ? step.request : "frame");
    }
    EXPECT_EQ(m_sim->StoredFile(0x0003), data);
}

TEST_F(SimTransfer, AFormatThatNeverAnswersStillErases)
{
    // The format erases even though it sends no reply.
    m_sim->Faults().SetFormatNeverAnswers(true);
    Send(Request("PROY997"));
    EXPECT_TRUE(Silent());
    EXPECT_TRUE(m_sim->FileTable().empty());
    m_sim->Faults().SetFormatNeverAnswers(false);
    EXPECT_EQ(Ask("PROY997"), "LOG997,1,0,0");
}

TEST_F(SimLine, DropsAndCorruptsTheChosenReplies)
{
    StartUnit(KnownUnit());
    // Drops the second 113 reply and corrupts the first 995 reply; the others pass.
    m_sim->Faults().DropReply(113, 2);
    m_sim->Faults().CorruptReply(995, 1);
    EXPECT_EQ(Ask("PROY113,0"), "LOG113,1,0");
    Send(Request("PROY113,0"));
    EXPECT_TRUE(Silent());
    EXPECT_EQ(Ask("PROY113,0"), "LOG113,1,0");

    Send(Request("PROY995,1"));
    const std::string corrupted = ReadReply();
    ASSERT_GE(corrupted.size(), 5u);
    const std::size_t star = corrupted.rfind('*');
    // Corrupted means the checksum digits do not match the body.
    EXPECT_NE(corrupted.substr(star + 1, 2), Hex2(Xor(corrupted, 1, star)));
    EXPECT_EQ(Ask("PROY995,1"), "LOG995,1,1,65280,1");
}

TEST_F(SimLine, RefusedLinkAndStallLeaveThePcWithoutAnswers)
{
    StartUnit(KnownUnit());
    m_sim->Faults().SetRefuseLink(true);
    // Setting the link is refused silently and the state stays 0, while a query is still answered.
    Send(Request("PROY113,1"));
    EXPECT_TRUE(Silent());
    EXPECT_EQ(Ask("PROY113,0"), "LOG113,1,0");

    // After one more answered request, the unit stops answering until Resume.
    m_sim->Faults().StallAfterRequests(1);
    EXPECT_EQ(Ask("PROY109"), "LOG109,1");
    Send(Request("PROY109"));
    EXPECT_TRUE(Silent());
    m_sim->Faults().Resume();
    EXPECT_EQ(Ask("PROY109"), "LOG109,1");
}

TEST_F(SimLine, KeepsAnsweringWhenThePortIsClosedAndOpenedAgain)
{
    StartUnit(KnownUnit());
    EXPECT_EQ(Ask("PROY113,0"), "LOG113,1,0");
    ClosePort();
    OpenPort();
    EXPECT_EQ(Ask("PROY113,1"), "LOG113,1");
    // The state set before the reopen survives it.
    EXPECT_EQ(m_sim->LinkState(), 1);
}

TEST_F(SimLine, DisconnectAfterFramesHangsUpThePcSide)
{
    StartUnit(KnownUnit());
    m_sim->Faults().DisconnectAfterFrames(1);
    EXPECT_EQ(Ask("PROY999,0,65280,1,0,0"), "LOG999,1,65280,1,1");
    EXPECT_EQ(Ask("PROY999,1,65280,4,2"), "LOG999,1,65280,4,1");
    SendBytes(Frame({1, 2, 3, 4}));
    // The first frame is answered and the unit is still there; the disconnect comes with the next
    // frame.
    EXPECT_EQ(CheckedBody(ReadReply()), "LOG999,1,4");
    EXPECT_FALSE(m_sim->Disconnected());
    // The unit is gone once the PC goes on: the next frame gets no reply but a hang-up.
    SendBytes(Frame({5, 6, 7, 8}));
    pollfd pfd{m_fd, POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, static_cast<int>(kReplyBound.count())), 1);
    // The unit's end going away shows on the PC's end as a hang-up, and a read returns end of file
    // or an error.
    EXPECT_TRUE(pfd.revents & POLLHUP);
    char byte = 0;
    EXPECT_LE(::read(m_fd, &byte, 1), 0);
    EXPECT_TRUE(m_sim->Disconnected());
}

}  // namespace
