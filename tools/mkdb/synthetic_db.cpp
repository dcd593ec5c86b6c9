/*
 * Writes a synthetic database file as one stream: header, index and trailer, then 36-byte records
 * and an optional tail, all little-endian. One splitmix64 generator, seeded from the options,
 * supplies every pseudo-random value in file order, so equal options give equal bytes, and drawing
 * fields in a different order would change every later value. Output passes through a 1 MiB buffer
 * that remembers the first failed write. The writer checks that flag together with the close
 * result and deletes the file on any failure. The size and record-count helpers use the same
 * layout constants as the writer.
 */
#include "tools/mkdb/synthetic_db.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Magic, date, issue, dimensions and filler: 4+2+1+1+2+2+16+2+2+12 bytes, in the order WriteHeader
// emits them.
constexpr std::uint64_t kHeaderSize = 44;
constexpr std::uint64_t kIndexEntrySize = 16;
constexpr std::uint64_t kTrailerSize = 4;
constexpr std::uint64_t kRecordSize = 36;
constexpr std::size_t kBufferSize = 1 << 20;

// splitmix64: small, fast and the same sequence on every platform for a given seed.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The high half of the 64-bit output.
    std::uint32_t Next32() { return static_cast<std::uint32_t>(Next() >> 32); }

private:
    std::uint64_t m_state;
};

// Collects output in a large buffer so the file is written in few big calls.
class BufferedOut {
public:
    explicit BufferedOut(std::FILE* f) : m_file(f) { m_buffer.reserve(kBufferSize); }
    bool Ok() const { return m_bOk; }
    void Byte(std::uint8_t v)
    {
        m_buffer.push_back(v);
        // Flushing at 1 MiB keeps memory bounded however many records are written.
        if (m_buffer.size() >= kBufferSize)
            Flush();
    }
    void Le16(std::uint16_t v)
    {
        Byte(static_cast<std::uint8_t>(v));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void Le32(std::uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            Byte(static_cast<std::uint8_t>(v >> shift));
    }
    void Flush()
    {
        // A short write marks the stream failed for good. The buffer is dropped either way, so
        // later bytes keep flowing without growing it.
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            m_bOk = false;
        m_buffer.clear();
    }

private:
    std::FILE* m_file;
    std::vector<std::uint8_t> m_buffer;
    bool m_bOk = true;
};

// Byte offset of the first record: the default 4 x 4 index gives 44 + 256 + 4 = 304.
std::uint64_t RecordsStart(std::uint16_t g1, std::uint16_t g2)
{
    return kHeaderSize + std::uint64_t{g1} * g2 * kIndexEntrySize + kTrailerSize;
}

void WriteHeader(BufferedOut& out, const SyntheticDbOptions& o, Random& random)
{
    for (char c : {'%', 'C', 'D', 'B'})
        out.Byte(static_cast<std::uint8_t>(c));
    out.Le16(o.year);
    out.Byte(o.month);
    out.Byte(o.day);
    out.Le16(o.issue);
    // The version fields and dimensions are written as given; the other header words are filler
    // from the generator.
    out.Le16(static_cast<std::uint16_t>(random.Next32()));
    for (int i = 0; i < 4; ++i)
        out.Le32(random.Next32());
    out.Le16(o.g1);
    out.Le16(o.g2);
    for (int i = 0; i < 3; ++i)
        out.Le32(random.Next32());
}

// Entries point at records spread evenly over the records section, as a grid index would.
void WriteIndex(BufferedOut& out, const SyntheticDbOptions& o, Random& random)
{
    const std::uint64_t entries = std::uint64_t{o.g1} * o.g2;
    const std::uint64_t start = RecordsStart(o.g1, o.g2);
    for (std::uint64_t j = 0; j < entries; ++j) {
        for (int i = 0; i < 3; ++i)
            out.Le32(random.Next32());
        // Entry j points at record floor(j / entries * records). With 16 entries and 100 records,
        // entry 5 gives record 31, at offset 304 + 31 * 36 = 1420.
        const auto record = static_cast<std::uint64_t>(static_cast<double>(j) / static_cast<double>(entries) *
                                                       static_cast<double>(o.records));
        out.Le32(static_cast<std::uint32_t>(start + record * kRecordSize));
    }
    out.Le32(random.Next32());  // trailer
}

void WriteRecords(BufferedOut& out, const SyntheticDbOptions& o, Random& random)
{
    // Each record is nine 32-bit words of generator output.
    for (std::uint64_t r = 0; r < o.records; ++r)
        for (std::uint64_t i = 0; i < kRecordSize / 4; ++i)
            out.Le32(random.Next32());
    for (std::uint32_t i = 0; i < o.tailBytes; ++i)
        out.Byte(static_cast<std::uint8_t>(random.Next32()));
}

}  // namespace

std::uint64_t SyntheticDbSize(const SyntheticDbOptions& o)
{
    return RecordsStart(o.g1, o.g2) + o.records * kRecordSize + o.tailBytes;
}

std::uint64_t SyntheticRecordsForSize(std::uint64_t totalBytes, std::uint16_t g1, std::uint16_t g2,
                                      std::uint32_t tailBytes)
{
    const std::uint64_t fixed = RecordsStart(g1, g2) + tailBytes;
    if (totalBytes <= fixed)
        return 0;
    // Rounds to the nearest record count. With a 4 x 4 index, no tail and 1,000,000 bytes,
    // (999,696 + 18) / 36 gives 27,769 records, a file 12 bytes short, where 27,770 records would
    // be 24 bytes over.
    return (totalBytes - fixed + kRecordSize / 2) / kRecordSize;
}

bool SyntheticDbOptionsValid(const SyntheticDbOptions& options)
{
    // Index entries point at records: an index without any record to point at is a database cut
    // at the start of its records, which the program refuses.
    const bool indexIntoNothing = options.records == 0 && options.g1 != 0 && options.g2 != 0;
    // The tail is checked here as well, because callers other than the command line can pass any
    // value.
    return options.tailBytes <= kSyntheticMaxTail && !indexIntoNothing;
}

bool WriteSyntheticDb(const std::filesystem::path& path, const SyntheticDbOptions& options)
{
    if (!SyntheticDbOptionsValid(options))
        return false;
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* f = std::fopen(path.c_str(), "wb");
#endif
    if (!f)
        return false;

    Random random(options.seed);
    BufferedOut out(f);
    WriteHeader(out, options, random);
    WriteIndex(out, options, random);
    WriteRecords(out, options, random);
    // The last partial buffer must reach the file before fclose, and its outcome feeds Ok().
    out.Flush();

    // A failed close can mean buffered data was lost, so it counts as a failed write.
    const bool bClosed = std::fclose(f) == 0;
    if (out.Ok() && bClosed)
        return true;
    std::error_code ignored;
    // Removes the partial file, so a failed run leaves nothing at path.
    fs::remove(path, ignored);
    return false;
}
