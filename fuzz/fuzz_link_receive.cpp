// Feeds the unit's bytes to the serial link's reader in reads of 1 to 64 bytes, as the reader
// thread takes them from the port: the cutting of sentences out of the ring and the hand-over to
// the parser, with the ring's write position anywhere (so that bytes run across its end).
//
// Input layout: byte 0 picks the mode (bit 0: the legacy reply layout, bit 1: sentences), bytes 1
// and 2 how many bytes went through the ring before and were consumed (a little-endian number,
// taken below the ring's size); then
//   raw bytes: reads, each a length byte (1 + value % 64) and that many bytes;
//   sentences: the issue number (2 bytes), the four date bytes, a length byte and that many bytes
//     of noise, then one byte per read giving its length (1 + value % 64).
//
// What must hold after every read: both ring positions lie inside the ring; the unconsumed bytes
// are exactly the last bytes fed, in order (nothing lost, doubled or garbled by the ring
// arithmetic; the whole of them is compared at the end of each input), and never more than a
// sentence and a read. In sentence mode, a database version
// reply (its date four raw bytes in the legacy layout, whatever they are, or eight hexadecimal
// digits otherwise) between noise without "$" and followed by another reply is dispatched with
// exactly its values, however the reads cut the stream, and so is the reply after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/serial_comm.h"
#include "tests/support/serial_comm_access.h"

namespace {

using Access = SerialCommTestAccess;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The unit's framing: "*", the XOR of every byte after "$" as two hexadecimal digits, CR LF.
std::string Framed(const std::string& body)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i) {
        sum ^= static_cast<unsigned char>(body[i]);
    }
    return body + '*' + kDigits[(sum >> 4) & 0x0F] + kDigits[sum & 0x0F] + "\r\n";
}

// Plays the reader thread and keeps what it fed, to hold the ring against it after every read.
class Reader {
public:
    explicit Reader(CSerialComm& serial) : m_serial(serial) {}

    void Feed(const std::uint8_t* bytes, int n)
    {
        Access::ReceiveChunk(m_serial, bytes, n);
        m_fed.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
        Check(n);
    }

    // In reads of the most the port delivers at once.
    void Feed(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - done, CSerialComm::kChunkSize);
            Feed(reinterpret_cast<const std::uint8_t*>(bytes.data() + done), static_cast<int>(n));
            done += n;
        }
    }

    // Every unconsumed byte against what was fed; after every read only the bytes that read can
    // have touched are compared, which keeps a run fast.
    void CheckAll() { Check(Access::UnconsumedCount(m_serial)); }

private:
    // The harness's own comparisons guide nothing: no coverage feedback from here.
    __attribute__((no_sanitize("coverage"))) void Check(int newest)
    {
        const int readPos = Access::ReadPos(m_serial);
        const int writePos = Access::WritePos(m_serial);
        Require(readPos >= 0 && readPos < CSerialComm::kRingSize);
        Require(writePos >= 0 && writePos < CSerialComm::kRingSize);
        const int unconsumed = Access::UnconsumedCount(m_serial);
        Require(unconsumed >= 0 && unconsumed < CSerialComm::kSentenceSize + CSerialComm::kChunkSize);
        Require(static_cast<std::size_t>(unconsumed) <= m_fed.size());
        const std::size_t first = m_fed.size() - static_cast<std::size_t>(unconsumed);
        // The first unconsumed byte, and the newest bytes wherever they still are.
        if (unconsumed > 0) {
            Require(Access::Unconsumed(m_serial, 0) == static_cast<std::uint8_t>(m_fed[first]));
        }
        for (int i = std::max(0, unconsumed - newest); i < unconsumed; ++i) {
            Require(Access::Unconsumed(m_serial, i) ==
                    static_cast<std::uint8_t>(m_fed[first + static_cast<std::size_t>(i)]));
        }
        // Only the unconsumed tail matters from here on.
        if (m_fed.size() > 2 * CSerialComm::kRingSize) {
            m_fed.erase(0, first);
        }
    }

    CSerialComm& m_serial;
    std::string m_fed;
};

void FeedRawReads(Reader& reader, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        const std::size_t wanted = 1 + data[at] % CSerialComm::kChunkSize;
        ++at;
        const std::size_t n = std::min(wanted, size - at);
        if (n > 0) {
            reader.Feed(data + at, static_cast<int>(n));
        }
        at += n;
    }
}

void FeedSentences(CSerialComm& serial, Reader& reader, bool legacy, const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kFixed = 7;  // issue number, date, noise length
    if (size < kFixed) {
        return;
    }
    const int issue = data[0] | data[1] << 8;
    const std::uint8_t* date = data + 2;
    const std::size_t noiseLength = std::min<std::size_t>(data[6], size - kFixed);
    std::string noise(reinterpret_cast<const char*>(data + kFixed), noiseLength);
    for (char& c : noise) {
        if (c == '$') {
            c = '#';  // noise never starts a sentence
        }
    }
    const std::uint8_t* cuts = data + kFixed + noiseLength;
    std::size_t cutCount = size - kFixed - noiseLength;

    std::string body = "$LOG108,1,4," + std::to_string(issue) + ",";
    if (legacy) {
        body.append(reinterpret_cast<const char*>(date), 4);
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X", date[0], date[1], date[2], date[3]);
        body += digits;
    }
    const std::string stream = noise + Framed(body) + Framed("$LOG109,1") + noise;

    ReplyParser& parser = Access::Parser(serial);
    parser.m_cmd108.m_hReplyEvent.Reset();
    parser.m_cmd109.m_hReplyEvent.Reset();
    for (std::size_t done = 0; done < stream.size();) {
        std::size_t n = CSerialComm::kChunkSize;
        if (cutCount > 0) {
            n = 1 + *cuts++ % CSerialComm::kChunkSize;
            --cutCount;
        }
        n = std::min(n, stream.size() - done);
        reader.Feed(reinterpret_cast<const std::uint8_t*>(stream.data() + done), static_cast<int>(n));
        done += n;
    }

    Require(parser.m_cmd108.m_hReplyEvent.IsSet());
    Require(parser.m_cmd109.m_hReplyEvent.IsSet());
    Require(parser.m_cmd108.m_nDbNumber == issue);
    Require(parser.m_cmd108.m_nDbYear == (date[0] << 8 | date[1]));
    Require(parser.m_cmd108.m_nDbMonth == date[2]);
    Require(parser.m_cmd108.m_nDbDay == date[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No port and no reader thread: this thread plays the reader.
    static CSerialComm serial(TransferProgressFn{}, nullptr);
    if (size < 3) {
        return 0;
    }
    const bool legacy = (data[0] & 0x01) != 0;
    const bool sentences = (data[0] & 0x02) != 0;
    const int before = (data[1] | data[2] << 8) % CSerialComm::kRingSize;

    Access::EmptyRingAt(serial, before);
    Require(Access::UnconsumedCount(serial) == 0);
    serial.SetLegacyFormat(legacy);
    Reader reader(serial);

    if (sentences) {
        FeedSentences(serial, reader, legacy, data + 3, size - 3);
    } else {
        FeedRawReads(reader, data + 3, size - 3);
    }
    reader.CheckAll();
    return 0;
}
