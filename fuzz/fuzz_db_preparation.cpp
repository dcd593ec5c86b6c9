// Feeds arbitrary bytes to the database preparation as a database file and runs the header, index
// and record steps on it, then builds Index.bin from the index piece as the upload does for newer
// firmware, in a private folder made once per process.
//
// What must hold for any file: no step crashes; a step that fails leaves no piece of its own on
// disk, an empty outPath and an error; a step that succeeds names its piece in outPath, and that
// piece exists; a file the header step rejects yields no piece at all; the database file itself
// is never changed. The header step accepts exactly the files that are databases: "%CDB", as long
// as the tables the header announces, and every index entry pointing at a whole record inside
// the file (unless the disk fails it); CheckDatabaseFile says the same. On success the header
// piece has the header's size, the index piece is exactly the table the header announces plus its
// trailer, and the record piece holds exactly the bytes after that table. Index.bin, when built,
// holds bytes 8..15 of every entry of the index piece and four zero bytes; when it cannot be
// built, nothing of it is left.
//
// A file alone rarely makes a step fail once its piece is open, so a quarter of the inputs also
// meet a failing disk: the writes of the piece files run out of room part way, or closing a
// written piece fails, as on a full or failing disk. The choice and the point of failure follow
// from the input's bytes, so a finding replays the same way. The linker routes fopen, fwrite and
// fclose through this file for that (see fuzz/CMakeLists.txt); only piece files are affected.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "protocol/db_pieces.h"
#include "protocol/index_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHeaderSize = 44;
constexpr std::uint64_t kIndexEntrySize = 16;
constexpr std::uint64_t kTrailerSize = 4;
constexpr std::uint16_t kPieceIds[] = {CDbPreparation::kHeaderPieceId, CDbPreparation::kIndexPieceId,
                                       CDbPreparation::kRecordPieceId};

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// ---- the failing disk ----------------------------------------------------------------------

enum class DiskFault { None, Full, FailingClose };

struct Disk {
    DiskFault fault = DiskFault::None;
    std::uint64_t room = 0;  // bytes the piece files may still take while the disk is full
    std::FILE* pieces[8] = {};  // piece files open for writing
};
Disk g_disk;

constexpr const char* kIndexFileName = "Index.bin";

bool IsPieceName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    for (std::uint16_t id : kPieceIds) {
        if (CDbPreparation::PieceFileName(id) == name) {
            return true;
        }
    }
    return std::strcmp(name, kIndexFileName) == 0;
}

bool IsPiece(std::FILE* f)
{
    return f != nullptr && std::find(std::begin(g_disk.pieces), std::end(g_disk.pieces), f) != std::end(g_disk.pieces);
}

void ForgetPiece(std::FILE* f)
{
    std::replace(std::begin(g_disk.pieces), std::end(g_disk.pieces), f, static_cast<std::FILE*>(nullptr));
}

// FNV-1a over the input: which fault, and where.
std::uint64_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 0x100000001b3ull;
    }
    return h;
}

void ChooseDiskFault(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t h = Hash(data, size);
    g_disk = Disk{};
    switch (h % 8) {
    case 0:
        g_disk.fault = DiskFault::Full;
        g_disk.room = (h >> 3) % (size + kHeaderSize + 1);
        break;
    case 1:
        g_disk.fault = DiskFault::FailingClose;
        break;
    default:
        break;
    }
}

fs::path g_folder;

void RemoveFolder()
{
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
}

// The private folder, made on the first input and removed when the fuzzer exits normally.
const fs::path& Folder()
{
    if (g_folder.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) {
            base = "/tmp";
        }
        std::string pattern = (base / "vek-fuzz-db-XXXXXX").string();
        Require(mkdtemp(pattern.data()) != nullptr);
        g_folder = pattern;
        std::atexit(RemoveFolder);
    }
    return g_folder;
}

bool WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Require(f != nullptr);
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(f);
    return bytes;
}

unsigned ByteAt(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    return at < size ? data[at] : 0;
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

std::uint64_t SizeOf(const fs::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    Require(!ec);
    return size;
}

std::uint32_t Le32At(const std::uint8_t* data, std::size_t at)
{
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 | std::uint32_t{data[at + 2]} << 16 |
        std::uint32_t{data[at + 3]} << 24;
}

// The rule, written again here: a "%CDB" header, the whole header and index with its trailer, and
// every entry's record position (its fourth value) leaving a whole record before the end.
bool IsDatabase(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize || std::memcmp(data, "%CDB", 4) != 0) {
        return false;
    }
    const std::uint64_t entries = std::uint64_t{ByteAt(data, size, 28) | ByteAt(data, size, 29) << 8} *
        (ByteAt(data, size, 30) | ByteAt(data, size, 31) << 8);
    if (size < kHeaderSize + entries * kIndexEntrySize + kTrailerSize) {
        return false;
    }
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t position = Le32At(data, kHeaderSize + i * kIndexEntrySize + 12);
        if (position + 36 > size) {
            return false;
        }
    }
    return true;
}

// Index.bin from the index piece: its length decides k = ceil((L - 4) / 16) entries.
void CheckIndexFile(const fs::path& ff01, const fs::path& indexFile)
{
    const bool built = BuildIndexFile(ff01, indexFile);
    if (!built) {
        Require(g_disk.fault != DiskFault::None);
        Require(!Exists(indexFile));
        return;
    }
    const std::vector<std::uint8_t> index = ReadFile(ff01);
    const std::vector<std::uint8_t> kept = ReadFile(indexFile);
    const std::size_t k = index.size() > kTrailerSize ? (index.size() - kTrailerSize + 15) / 16 : 0;
    Require(kept.size() == 8 * k + 4);
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t b = 0; b < 8; ++b) {
            const std::size_t from = 16 * i + 8 + b;
            Require(kept[8 * i + b] == (from < index.size() ? index[from] : 0));
        }
    }
    Require(kept[8 * k] == 0 && kept[8 * k + 1] == 0 && kept[8 * k + 2] == 0 && kept[8 * k + 3] == 0);
}

void CheckStep(bool ok, const CDbPreparation& preparation, const fs::path& db, std::uint16_t pieceId,
               const fs::path& outPath)
{
    const fs::path piece = preparation.PiecePath(db, pieceId);
    if (ok) {
        Require(preparation.LastError() == PrepareError::None);
        Require(outPath == piece);
        Require(Exists(piece));
    } else {
        Require(preparation.LastError() != PrepareError::None);
        Require(outPath.empty());
        Require(!Exists(piece));
    }
}

}  // namespace

extern "C" {

std::FILE* __real_fopen(const char* path, const char* mode);
std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f);
int __real_fclose(std::FILE* f);

std::FILE* __wrap_fopen(const char* path, const char* mode)
{
    std::FILE* f = __real_fopen(path, mode);
    if (f != nullptr && g_disk.fault != DiskFault::None && std::strchr(mode, 'w') != nullptr && IsPieceName(path)) {
        std::replace(std::begin(g_disk.pieces), std::end(g_disk.pieces), static_cast<std::FILE*>(nullptr), f);
    }
    return f;
}

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* f)
{
    if (g_disk.fault != DiskFault::Full || !IsPiece(f) || size == 0) {
        return __real_fwrite(data, size, count, f);
    }
    const std::size_t fits = std::min<std::uint64_t>(count, g_disk.room / size);
    const std::size_t written = __real_fwrite(data, size, fits, f);
    g_disk.room -= written * size;
    if (written < count) {
        errno = ENOSPC;
    }
    return written;
}

int __wrap_fclose(std::FILE* f)
{
    if (!IsPiece(f)) {
        return __real_fclose(f);
    }
    ForgetPiece(f);
    const int closed = __real_fclose(f);
    if (g_disk.fault == DiskFault::FailingClose) {
        errno = EIO;
        return EOF;
    }
    return closed;
}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path& folder = Folder();
    const fs::path db = folder / "TW_ULDB.bin";
    const fs::path indexFile = folder / kIndexFileName;
    // Pieces of the previous input must not count for this one.
    for (std::uint16_t id : kPieceIds) {
        std::error_code ignored;
        fs::remove(folder / CDbPreparation::PieceFileName(id), ignored);
    }
    {
        std::error_code ignored;
        fs::remove(indexFile, ignored);
    }
    Require(WriteFile(db, data, size));
    const bool database = IsDatabase(data, size);
    Require((CheckDatabaseFile(db) == PrepareError::None) == database);

    ChooseDiskFault(data, size);
    CDbPreparation preparation(folder);
    fs::path outPath = "stale";
    const bool header = preparation.PrepareHeaderFile(db, outPath);
    CheckStep(header, preparation, db, CDbPreparation::kHeaderPieceId, outPath);
    Require(header == database ||
            (database && preparation.LastError() == PrepareError::CannotWrite && g_disk.fault != DiskFault::None));

    outPath = "stale";
    const bool index = preparation.PrepareIndexFile(db, outPath);
    CheckStep(index, preparation, db, CDbPreparation::kIndexPieceId, outPath);
    if (index) {
        CheckIndexFile(outPath, indexFile);
    }

    outPath = "stale";
    const bool records = preparation.PrepareRecordFile(db, outPath);
    CheckStep(records, preparation, db, CDbPreparation::kRecordPieceId, outPath);
    // Every piece file a step opened is closed again, whatever happened.
    Require(std::all_of(std::begin(g_disk.pieces), std::end(g_disk.pieces), [](std::FILE* f) { return f == nullptr; }));
    g_disk = Disk{};

    if (!header) {
        // A rejected file yields nothing the unit could be sent.
        Require(!index && !records);
        for (std::uint16_t id : kPieceIds) {
            Require(!Exists(preparation.PiecePath(db, id)));
        }
    } else {
        // The dimensions are the header's little-endian G1 and G2 (a header cut short reads as
        // zeros where a step accepts it at all).
        Require(preparation.G1() == (ByteAt(data, size, 28) | ByteAt(data, size, 29) << 8));
        Require(preparation.G2() == (ByteAt(data, size, 30) | ByteAt(data, size, 31) << 8));
        Require(SizeOf(preparation.PiecePath(db, CDbPreparation::kHeaderPieceId)) == kHeaderSize);
        const std::uint64_t table = std::uint64_t{preparation.G1()} * preparation.G2() * kIndexEntrySize;
        const std::uint64_t recordsStart = kHeaderSize + table + kTrailerSize;
        if (index) {
            Require(SizeOf(preparation.PiecePath(db, CDbPreparation::kIndexPieceId)) == table + kTrailerSize);
        }
        if (records) {
            const std::uint64_t expected = size > recordsStart ? size - recordsStart : 0;
            Require(SizeOf(preparation.PiecePath(db, CDbPreparation::kRecordPieceId)) == expected);
        }
    }

    // The preparation only reads its database file.
    const std::vector<std::uint8_t> after = ReadFile(db);
    Require(after.size() == size && (size == 0 || std::equal(after.begin(), after.end(), data)));
    return 0;
}
