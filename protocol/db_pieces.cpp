#include "protocol/db_pieces.h"
#include "protocol/file_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Layout of the database file (little-endian) and of its pieces (big-endian).
constexpr char kMagic[4] = {'%', 'C', 'D', 'B'};
constexpr std::size_t kHeaderSize = 44;
constexpr std::size_t kG1Offset = 28;
constexpr std::size_t kG2Offset = 30;
constexpr std::size_t kIndexEntrySize = 16;
constexpr std::size_t kIndexPositionOffset = 12;  // the entry's fourth value
constexpr std::size_t kTrailerSize = 4;
constexpr std::size_t kRecordSize = 36;

// The database is streamed through one buffer; a whole number of index entries and of records
// fits in it, so no entry or record straddles two chunks.
// A quarter MiB keeps the chunk in the core's cache between reading, converting and writing.
constexpr std::size_t kChunkSize = 144 * 1820;  // 262,080 bytes
static_assert(kChunkSize % kIndexEntrySize == 0 && kChunkSize % kRecordSize == 0);

// The buffer for streaming `bytes`: a chunk at most, and no larger than what there is to read.
std::size_t ChunkFor(std::uint64_t bytes)
{
    return bytes < kChunkSize ? static_cast<std::size_t>(bytes) : kChunkSize;
}

inline std::uint32_t Load32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store32(unsigned char* p, std::uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}
inline std::uint32_t Swap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
inline void Reverse32(unsigned char* p)
{
    Store32(p, Swap32(Load32(p)));
}
inline void Reverse16(unsigned char* p)
{
    std::swap(p[0], p[1]);
}

std::uint32_t ReadLe32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void WriteLe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
std::uint16_t ReadLe16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void ConvertHeader(unsigned char* h)
{
    // Magic (0..3), month (6) and day (7) are single bytes and stay as they are.
    for (std::size_t offset : {4, 8, 10, 28, 30})
        Reverse16(h + offset);
    for (std::size_t offset : {12, 16, 20, 24, 32, 36, 40})
        Reverse32(h + offset);
}

// The fourth value counts from the start of the database file; the unit wants it counted from
// the start of the records, which is where FF02.bin begins.
void ConvertIndexEntries(unsigned char* p, std::size_t count, std::uint32_t recordsStart)
{
    for (std::size_t i = 0; i < count; ++i, p += kIndexEntrySize) {
        unsigned char* position = p + kIndexPositionOffset;
        WriteLe32(position, ReadLe32(position) - recordsStart);
        for (std::size_t v = 0; v < kIndexEntrySize; v += 4)
            Reverse32(p + v);
    }
}

// A truncated entry keeps the values it has in full reversed; a value cut short is copied as is.
void ConvertPartialIndexEntry(unsigned char* p, std::size_t length)
{
    for (std::size_t v = 0; v + 4 <= length; v += 4)
        Reverse32(p + v);
}

// Both 16-bit halves of a 32-bit word swapped at once; the same on either host byte order.
inline void Reverse16Pair(unsigned char* p)
{
    const std::uint32_t v = Load32(p);
    Store32(p, ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8));
}

inline std::uint64_t Load64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store64(unsigned char* p, std::uint64_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Two neighbouring 32-bit values reversed at once: reversing all eight bytes and then exchanging
// the two halves. Both steps are symmetric, so this holds on either host byte order.
inline void Reverse32Pair(unsigned char* p)
{
    std::uint64_t v = Load64(p);
    v = ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v & 0x00FF00FF00FF00FFull) << 8);
    v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
    Store64(p, v);
}
// Four neighbouring 16-bit values swapped at once.
inline void Reverse16Quad(unsigned char* p)
{
    const std::uint64_t v = Load64(p);
    Store64(p, ((v >> 8) & 0x00FF00FF00FF00FFull) | ((v & 0x00FF00FF00FF00FFull) << 8));
}

// The hot loop of the preparation: whole machine words only, so it runs near copying speed.
void ConvertRecords(unsigned char* p, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, p += kRecordSize) {
        Reverse32Pair(p + 0);  // four 32-bit reals
        Reverse32Pair(p + 8);
        Reverse16Pair(p + 16);  // two 16-bit values
        Reverse32(p + 20);
        Reverse16Quad(p + 24);  // six 16-bit values
        Reverse16Pair(p + 32);
    }
}

// A piece shorter than a record at the end of the file: only its first value is reversed, and
// only when all four of its bytes are there.
void ConvertRecordTail(unsigned char* p, std::size_t length)
{
    if (length >= 4)
        Reverse32(p);
}

bool SeekTo(std::FILE* f, std::uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool FileLength(std::FILE* f, std::uint64_t& length)
{
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    const __int64 end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    const off_t end = ftello(f);
#endif
    if (end < 0)
        return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

// Where the records begin: after the header, the index table and its trailer.
std::uint64_t RecordsStart(std::uint16_t g1, std::uint16_t g2)
{
    return kHeaderSize + std::uint64_t{g1} * g2 * kIndexEntrySize + kTrailerSize;
}

// Database file opened for reading only: a missing file must not be created by looking at it.
FilePtr OpenDatabase(const fs::path& path)
{
    return FilePtr(OpenFile(path, FileOpenMode::Read));
}

// Reads up to size bytes; false only on a read error (a short count alone means end of file).
bool ReadUpTo(std::FILE* f, unsigned char* buffer, std::size_t size, std::size_t& got)
{
    got = std::fread(buffer, 1, size, f);
    return got == size || !std::ferror(f);
}

// A piece file being written. Unless Commit() succeeds, the file is removed again, so a failed
// step never leaves a piece that looks complete.
class PieceWriter {
public:
    PieceWriter(fs::path path, FileOpenMode mode) : m_path(std::move(path)), m_file(OpenFile(m_path, mode)) {}
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    ~PieceWriter()
    {
        if (m_bCommitted)
            return;
        if (m_file)
            std::fclose(m_file);
        if (m_bCreated) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }

    bool IsOpen() const { return m_file != nullptr; }

    bool Write(const unsigned char* data, std::size_t size)
    {
        return size == 0 || std::fwrite(data, 1, size, m_file) == size;
    }

    bool Commit()
    {
        std::FILE* f = std::exchange(m_file, nullptr);
        m_bCommitted = std::fclose(f) == 0;
        return m_bCommitted;
    }

private:
    fs::path m_path;
    std::FILE* m_file;
    bool m_bCreated = m_file != nullptr;
    bool m_bCommitted = false;
};

// Whether writing the piece would overwrite the database file it is cut from.
bool IsSameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Every index entry must point at a whole record inside the file. A file cut inside its records
// (at their start, half-way, one record short) still holds its whole index, but entries then point
// past its end: its pieces would leave the unit with an index into nothing. The index is streamed
// like the rest of the file. *why says which entry points where.
bool IndexPointsIntoRecords(std::FILE* db, std::uint64_t entryCount, std::uint64_t length, std::string* why)
{
    if (!SeekTo(db, kHeaderSize))
        return false;
    std::vector<unsigned char> buffer(ChunkFor(entryCount * kIndexEntrySize));
    for (std::uint64_t done = 0; done < entryCount;) {
        const std::size_t want = ChunkFor((entryCount - done) * kIndexEntrySize);
        std::size_t got = 0;
        if (!ReadUpTo(db, buffer.data(), want, got) || got < want)
            return false;
        for (std::size_t at = 0; at < got; at += kIndexEntrySize, ++done) {
            const std::uint64_t position = ReadLe32(buffer.data() + at + kIndexPositionOffset);
            if (position + kRecordSize > length) {
                if (why != nullptr) {
                    *why = "index entry " + std::to_string(done + 1) + " of " + std::to_string(entryCount) +
                        " points at byte " + std::to_string(position) + ", but the file ends at byte " +
                        std::to_string(length) + ": it was cut short";
                }
                return false;
            }
        }
    }
    return true;
}

// Reads the header of a file that passes as a database. A file that ends before the tables its
// header announces, or inside the records its index points at, is cut short or is no database at
// all (random bytes after the magic announce gigabytes): its pieces would leave the unit with a
// broken database. *why, when given, says what is wrong with a file that is no database.
PrepareError ReadCheckedHeader(const fs::path& dbPath, unsigned char (&header)[kHeaderSize], std::string* why)
{
    FilePtr db = OpenDatabase(dbPath);
    if (!db)
        return PrepareError::CannotRead;
    std::size_t got = 0;
    if (!ReadUpTo(db.get(), header, kHeaderSize, got) || got == 0)
        return PrepareError::CannotRead;
    if (got < kHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        if (why != nullptr) {
            const bool magic = std::memcmp(header, kMagic, std::min(got, sizeof kMagic)) == 0;
            *why = got < kHeaderSize && magic ? "it ends inside its " + std::to_string(kHeaderSize) + "-byte header"
                                              : std::string("it does not begin with \"%CDB\"");
        }
        return PrepareError::NotDatabase;
    }
    std::uint64_t length = 0;
    if (!FileLength(db.get(), length))
        return PrepareError::CannotRead;
    const std::uint16_t g1 = ReadLe16(header + kG1Offset);
    const std::uint16_t g2 = ReadLe16(header + kG2Offset);
    if (length < RecordsStart(g1, g2)) {
        if (why != nullptr) {
            *why = "it has " + std::to_string(length) + " bytes, fewer than the " +
                std::to_string(RecordsStart(g1, g2)) + " of the header and index its header announces";
        }
        return PrepareError::NotDatabase;
    }
    if (!IndexPointsIntoRecords(db.get(), std::uint64_t{g1} * g2, length, why)) {
        if (std::ferror(db.get()))
            return PrepareError::CannotRead;
        if (why != nullptr && why->empty())
            *why = "its index ends early";  // the file shrank while being read
        return PrepareError::NotDatabase;
    }
    return PrepareError::None;
}

}  // namespace

PrepareError CheckDatabaseFile(const std::filesystem::path& dbPath, std::string* why)
{
    unsigned char header[kHeaderSize] = {};
    return ReadCheckedHeader(dbPath, header, why);
}

const char* DescribePrepareError(PrepareError error)
{
    switch (error) {
    case PrepareError::None:
        return "no error";
    case PrepareError::NotDatabase:
        return "not a speed-camera database file (no %CDB header, or cut short)";
    case PrepareError::CannotRead:
        return "cannot read the database file (missing, unreadable or empty)";
    case PrepareError::CannotWrite:
        return "cannot write the piece file";
    case PrepareError::NoHeader:
        return "the database header has not been prepared";
    }
    return "unknown error";
}

CDbPreparation::CDbPreparation(std::filesystem::path outputDir, FileOpenMode pieceMode)
    : m_outputDir(std::move(outputDir)), m_pieceMode(pieceMode)
{}

std::string CDbPreparation::PieceFileName(std::uint16_t fileId)
{
    char name[16];
    std::snprintf(name, sizeof name, "%X.bin", static_cast<unsigned>(fileId));
    return name;
}

std::filesystem::path CDbPreparation::GetFileDirectory(const std::filesystem::path& path)
{
    return path.parent_path();
}

std::filesystem::path CDbPreparation::PiecePath(const std::filesystem::path& dbPath, std::uint16_t fileId) const
{
    const fs::path dir = m_outputDir.empty() ? GetFileDirectory(dbPath) : m_outputDir;
    return dir / PieceFileName(fileId);
}

bool CDbPreparation::Fail(PrepareError error, std::filesystem::path& outPath)
{
    // Called right after the call that failed, before anything else can change errno.
    const int systemError = errno;
    m_lastError = error;
    m_failedFile = error == PrepareError::CannotRead ? m_database
        : error == PrepareError::CannotWrite         ? m_piece
                                                     : fs::path();
    m_systemError = m_failedFile.empty() ? std::error_code() : std::error_code(systemError, std::generic_category());
    outPath.clear();
    return false;
}

bool CDbPreparation::PrepareHeaderFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath)
{
    // A failed header step invalidates the dimensions: the next steps must not cut a different
    // file with stale ones.
    m_bHaveHeader = false;
    m_g1 = m_g2 = 0;
    m_database = dbPath;
    m_piece = PiecePath(dbPath, kHeaderPieceId);

    unsigned char header[kHeaderSize] = {};
    const PrepareError checked = ReadCheckedHeader(dbPath, header, nullptr);
    if (checked != PrepareError::None)
        return Fail(checked, outPath);
    const std::uint16_t g1 = ReadLe16(header + kG1Offset);
    const std::uint16_t g2 = ReadLe16(header + kG2Offset);
    ConvertHeader(header);

    const fs::path piece = PiecePath(dbPath, kHeaderPieceId);
    if (IsSameFile(piece, dbPath))
        return Fail(PrepareError::CannotWrite, outPath);
    PieceWriter out(piece, m_pieceMode);
    if (!out.IsOpen() || !out.Write(header, kHeaderSize) || !out.Commit())
        return Fail(PrepareError::CannotWrite, outPath);

    m_g1 = g1;
    m_g2 = g2;
    m_bHaveHeader = true;
    m_lastError = PrepareError::None;
    outPath = piece;
    return true;
}

bool CDbPreparation::PrepareIndexFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath)
{
    m_database = dbPath;
    m_piece = PiecePath(dbPath, kIndexPieceId);
    if (!m_bHaveHeader)
        return Fail(PrepareError::NoHeader, outPath);

    FilePtr db = OpenDatabase(dbPath);
    if (!db)
        return Fail(PrepareError::CannotRead, outPath);
    const fs::path piece = PiecePath(dbPath, kIndexPieceId);
    if (IsSameFile(piece, dbPath))
        return Fail(PrepareError::CannotWrite, outPath);
    PieceWriter out(piece, m_pieceMode);
    if (!out.IsOpen())
        return Fail(PrepareError::CannotWrite, outPath);

    const std::uint64_t entryCount = std::uint64_t{m_g1} * m_g2;
    const std::uint64_t recordsStart = RecordsStart(m_g1, m_g2);
    // Positions in the file are 32-bit values; the subtraction wraps the same way.
    const auto recordsStart32 = static_cast<std::uint32_t>(recordsStart);

    if (!SeekTo(db.get(), kHeaderSize))
        return Fail(PrepareError::CannotRead, outPath);

    // The header step saw the whole table; a file cut since then yields a shorter piece.
    std::uint64_t remaining = entryCount * kIndexEntrySize;
    std::vector<unsigned char> buffer(ChunkFor(remaining));
    bool bComplete = true;
    while (remaining > 0) {
        const std::size_t want = ChunkFor(remaining);
        std::size_t got = 0;
        if (!ReadUpTo(db.get(), buffer.data(), want, got))
            return Fail(PrepareError::CannotRead, outPath);
        const std::size_t whole = got / kIndexEntrySize;
        ConvertIndexEntries(buffer.data(), whole, recordsStart32);
        ConvertPartialIndexEntry(buffer.data() + whole * kIndexEntrySize, got % kIndexEntrySize);
        if (!out.Write(buffer.data(), got))
            return Fail(PrepareError::CannotWrite, outPath);
        remaining -= got;
        if (got < want) {
            bComplete = false;
            break;
        }
    }

    if (bComplete) {
        // The trailer is reversed but keeps its value.
        unsigned char trailer[kTrailerSize] = {};
        std::size_t got = 0;
        if (!ReadUpTo(db.get(), trailer, kTrailerSize, got))
            return Fail(PrepareError::CannotRead, outPath);
        if (got == kTrailerSize)
            Reverse32(trailer);
        if (!out.Write(trailer, got))
            return Fail(PrepareError::CannotWrite, outPath);
    }

    if (!out.Commit())
        return Fail(PrepareError::CannotWrite, outPath);
    m_lastError = PrepareError::None;
    outPath = piece;
    return true;
}

bool CDbPreparation::PrepareRecordFile(const std::filesystem::path& dbPath, std::filesystem::path& outPath)
{
    m_database = dbPath;
    m_piece = PiecePath(dbPath, kRecordPieceId);
    if (!m_bHaveHeader)
        return Fail(PrepareError::NoHeader, outPath);

    FilePtr db = OpenDatabase(dbPath);
    if (!db)
        return Fail(PrepareError::CannotRead, outPath);
    const fs::path piece = PiecePath(dbPath, kRecordPieceId);
    if (IsSameFile(piece, dbPath))
        return Fail(PrepareError::CannotWrite, outPath);
    PieceWriter out(piece, m_pieceMode);
    if (!out.IsOpen())
        return Fail(PrepareError::CannotWrite, outPath);

    const std::uint64_t recordsStart = RecordsStart(m_g1, m_g2);
    std::uint64_t length = 0;
    if (!FileLength(db.get(), length))
        return Fail(PrepareError::CannotRead, outPath);

    // Records only when the file reaches past its index; otherwise the piece stays empty.
    if (length > recordsStart) {
        if (!SeekTo(db.get(), recordsStart))
            return Fail(PrepareError::CannotRead, outPath);
        std::uint64_t remaining = length - recordsStart;
        std::vector<unsigned char> buffer(ChunkFor(remaining));
        while (remaining > 0) {
            const std::size_t want = ChunkFor(remaining);
            std::size_t got = 0;
            if (!ReadUpTo(db.get(), buffer.data(), want, got))
                return Fail(PrepareError::CannotRead, outPath);
            const std::size_t whole = got / kRecordSize;
            ConvertRecords(buffer.data(), whole);
            ConvertRecordTail(buffer.data() + whole * kRecordSize, got % kRecordSize);
            if (!out.Write(buffer.data(), got))
                return Fail(PrepareError::CannotWrite, outPath);
            if (got < want)
                break;  // the file shrank while being read
            remaining -= got;
        }
    }

    if (!out.Commit())
        return Fail(PrepareError::CannotWrite, outPath);
    m_lastError = PrepareError::None;
    outPath = piece;
    return true;
}
