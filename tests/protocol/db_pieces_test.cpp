/*
 * Tests CDbPreparation, which cuts a little-endian database into three pieces, either next to it
 * or in a folder given to the constructor. FF00 is the 44-byte header with each multi-byte field
 * reversed by its width. FF01 holds the G1×G2 16-byte index entries and the 4-byte trailer, with
 * values reversed and record positions made relative to the records section. FF02 holds the
 * 36-byte records, converted field by field. The header step must come first: it reads G1 and G2
 * for the later steps, and when it fails it drops them, so those steps report NoHeader. Other
 * tests cover short, cut, wrong or unreadable input, unwritable outputs, and CheckDatabaseFile's
 * verdicts.
 */
#include "protocol/db_pieces.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/mkdb/synthetic_db.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, m_dir, where databases and, by default, their pieces
// are written.
class DbPiecesTest : public ::testing::Test {
protected:
    static void Write(const fs::path& path, const Bytes& bytes) { WriteBytes(path, bytes); }
    static Bytes Read(const fs::path& path) { return ReadBytes(path); }

    TempDir m_temp{"vek_db_pieces"};
    // m_temp is declared before m_dir, so it is built before m_dir copies its path; swapping the
    // two lines would read a TempDir that does not exist yet.
    const fs::path m_dir = m_temp.Path();
};

// Appends v lowest byte first, as the database stores values: 0xA1B2C3D4 becomes D4 C3 B2 A1.
void AppendLe32(Bytes& b, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A header whose fields each hold distinct bytes, so a field converted with the wrong width or
// at the wrong offset shows.
Bytes MakeHeader(std::uint16_t g1, std::uint16_t g2)
{
    // 44 bytes in all; G1 and G2 sit at offsets 28 and 30, low byte first, and the last twelve
    // bytes form three 32-bit values.
    return {'%',
            'C',
            'D',
            'B',  // magic
            0xE7,
            0x07,  // year 2023
            0x05,
            0x1F,  // month, day
            0x34,
            0x12,  // issue
            0xCD,
            0xAB,  // 16-bit value
            0x01,
            0x02,
            0x03,
            0x04,
            0x05,
            0x06,
            0x07,
            0x08,  // two 32-bit values
            0x09,
            0x0A,
            0x0B,
            0x0C,
            0x0D,
            0x0E,
            0x0F,
            0x10,  // two 32-bit values
            static_cast<std::uint8_t>(g1),
            static_cast<std::uint8_t>(g1 >> 8),
            static_cast<std::uint8_t>(g2),
            static_cast<std::uint8_t>(g2 >> 8),
            0x11,
            0x12,
            0x13,
            0x14,
            0x15,
            0x16,
            0x17,
            0x18,
            0x19,
            0x1A,
            0x1B,
            0x1C};
}

// The header piece expected from MakeHeader(2, 3). Magic, month and day bytes keep their place,
// and every wider field is reversed in place: year E7 07 becomes 07 E7, and G1, G2 become 00 02
// and 00 03.
const Bytes kExpectedHeaderPiece23 = {'%',  'C',  'D',  'B',  0x07, 0xE7, 0x05, 0x1F, 0x12, 0x34, 0xAB,
                                      0xCD, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B,
                                      0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D, 0x00, 0x02, 0x00, 0x03, 0x14,
                                      0x13, 0x12, 0x11, 0x18, 0x17, 0x16, 0x15, 0x1C, 0x1B, 0x1A, 0x19};

// Record bytes base, base+1, ... and the same record with each field reversed by its width.
Bytes MakeRecord(std::uint8_t base)
{
    Bytes r;
    for (std::uint8_t i = 0; i < 36; ++i)
        r.push_back(static_cast<std::uint8_t>(base + i));
    return r;
}
Bytes ExpectedRecord(std::uint8_t base)
{
    // For each output byte, gives the source offset within the record. It encodes field widths 4,
    // 4, 4, 4, 2, 2, 4 and then six 2-byte fields, 36 bytes in all.
    const std::uint8_t order[36] = {3,  2,  1,  0,  7,  6,  5,  4,  11, 10, 9,  8,  15, 14, 13, 12, 17, 16,
                                    19, 18, 23, 22, 21, 20, 25, 24, 27, 26, 29, 28, 31, 30, 33, 32, 35, 34};
    Bytes r;
    for (std::uint8_t i : order)
        r.push_back(static_cast<std::uint8_t>(base + i));
    return r;
}

// Written low byte first, so the database holds D4 C3 B2 A1 and the index piece must end in A1 B2
// C3 D4.
constexpr std::uint32_t kTrailer = 0xA1B2C3D4;

// G1 = 2, G2 = 3: six entries, records from offset 144, an 80-byte records section (two records
// and an 8-byte tail).
Bytes MakeFixture23()
{
    Bytes db = MakeHeader(2, 3);
    // Absolute offsets: 144 is the first record and 180 = 144 + 36 the second, so the index piece
    // must show 0 and 36.
    const std::uint32_t positions[6] = {144, 180, 180, 144, 144, 180};
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Each entry's values grow with i, so an entry written out of order or shifted by one
        // shows.
        AppendLe32(db, 0x11223344 + i);
        AppendLe32(db, 0x55667788 + i);
        AppendLe32(db, 0x99AABBCC + i);
        AppendLe32(db, positions[i]);
    }
    AppendLe32(db, kTrailer);
    for (std::uint8_t base : {0x00, 0x40}) {
        const Bytes r = MakeRecord(base);
        db.insert(db.end(), r.begin(), r.end());
    }
    // An 8-byte tail, shorter than a record.
    for (std::uint8_t b = 0x80; b < 0x88; ++b)
        db.push_back(b);
    return db;
}

// Callers keep offset + size within b; nothing here checks it.
Bytes Slice(const Bytes& b, std::size_t offset, std::size_t size)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                 b.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

struct Pieces {
    bool header = false, index = false, records = false;
    fs::path ff00, ff01, ff02;
};

// Runs all three steps even when one fails, so a test can see which step failed. Header comes
// first because the other two need its G1 and G2.
Pieces PrepareAll(CDbPreparation& prep, const fs::path& db)
{
    Pieces p;
    p.header = prep.PrepareHeaderFile(db, p.ff00);
    p.index = prep.PrepareIndexFile(db, p.ff01);
    p.records = prep.PrepareRecordFile(db, p.ff02);
    return p;
}

TEST_F(DbPiecesTest, CutsEveryFieldWithItsWidth)
{
    const fs::path db = m_dir / "ULDB.bin";
    Write(db, MakeFixture23());
    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, db);
    ASSERT_TRUE(p.header && p.index && p.records);
    EXPECT_EQ(prep.LastError(), PrepareError::None);
    EXPECT_EQ(prep.G1(), 2);
    EXPECT_EQ(prep.G2(), 3);
    // The default constructor puts the pieces in the database's own folder.
    EXPECT_EQ(p.ff00, m_dir / "FF00.bin");
    EXPECT_EQ(p.ff01, m_dir / "FF01.bin");
    EXPECT_EQ(p.ff02, m_dir / "FF02.bin");

    EXPECT_EQ(Read(p.ff00), kExpectedHeaderPiece23);

    const Bytes index = Read(p.ff01);
    // Six entries of 16 bytes plus the 4-byte trailer.
    ASSERT_EQ(index.size(), 100u);
    EXPECT_EQ(Slice(index, 0, 16),
              (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0x00, 0x00, 0x00, 0x00}));
    // The position field of entry 1 sits at offset 16 + 12.
    EXPECT_EQ(Slice(index, 16 + 12, 4), (Bytes{0x00, 0x00, 0x00, 0x24}));  // 180 -> 36
    EXPECT_EQ(Slice(index, 32, 16),
              (Bytes{0x11, 0x22, 0x33, 0x46, 0x55, 0x66, 0x77, 0x8A, 0x99, 0xAA, 0xBB, 0xCE, 0x00, 0x00, 0x00, 0x24}));
    EXPECT_EQ(Slice(index, 96, 4), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));  // trailer not reduced

    Bytes records = ExpectedRecord(0x00);
    const Bytes second = ExpectedRecord(0x40);
    records.insert(records.end(), second.begin(), second.end());
    // In the tail, the first four bytes are reversed as one 32-bit value and the last four are
    // copied unchanged.
    for (std::uint8_t b : {0x83, 0x82, 0x81, 0x80, 0x84, 0x85, 0x86, 0x87})
        records.push_back(b);
    EXPECT_EQ(Read(p.ff02), records);
}

TEST_F(DbPiecesTest, EmptyIndexTableLeavesOnlyTheTrailer)
{
    struct Case {
        std::uint16_t g1, g2;
    };
    // Any zero dimension means no index entries, so the records start right after the 44-byte
    // header and the trailer.
    for (const Case c : {Case{0, 3}, Case{5, 0}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.g1) + "x" + std::to_string(c.g2));
        Bytes db = MakeHeader(c.g1, c.g2);
        AppendLe32(db, kTrailer);
        const Bytes record = MakeRecord(0x20);
        db.insert(db.end(), record.begin(), record.end());
        const fs::path path = m_dir / "db.bin";
        Write(path, db);

        CDbPreparation prep;
        const Pieces p = PrepareAll(prep, path);
        ASSERT_TRUE(p.header && p.index && p.records);
        // With no entries, the index piece is the trailer alone.
        EXPECT_EQ(Read(p.ff01), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
        EXPECT_EQ(Read(p.ff02), ExpectedRecord(0x20));  // records start at offset 48
    }
}

// A file that ends before the header, index and trailer its own header announces is not a
// database: cutting it would send the unit short or empty pieces.
TEST_F(DbPiecesTest, FileShorterThanItsTablesIsNotADatabase)
{
    const Bytes full = MakeFixture23();  // 48 + 16 * 6 = 144 bytes of tables, then records
    Bytes huge = MakeHeader(0xFFFF, 0xFFFF);  // claims gigabytes of index
    huge.insert(huge.end(), 64, 0x5A);
    struct Case {
        const char* name;
        Bytes db;
    };
    // 10 bytes ends inside the header; 44 bytes is a header with no index; 84 bytes holds two and
    // a half entries; 143 bytes is one byte short of the trailer's end.
    const Case cases[] = {
        {"10 bytes", Slice(full, 0, 10)},
        {"header only", Slice(full, 0, 44)},
        {"index cut", Slice(full, 0, 44 + 40)},
        {"trailer cut", Slice(full, 0, 143)},
        {"huge table", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "short.bin";
        Write(path, c.db);
        CDbPreparation prep;
        // out is preset so the test can prove a failure clears it.
        fs::path out = "stale";
        EXPECT_FALSE(prep.PrepareHeaderFile(path, out));
        EXPECT_EQ(prep.LastError(), PrepareError::NotDatabase);
        EXPECT_TRUE(out.empty());
        // A refused file leaves no partial header piece behind.
        EXPECT_FALSE(fs::exists(m_dir / "FF00.bin"));
    }
}

// A file whose header and index are whole but whose records are cut: its index entries point past
// its end. Each such file is refused by the check and by the header step, before any piece exists.
TEST_F(DbPiecesTest, DatabaseCutInsideItsRecordsIsNotADatabase)
{
    // Six entries, one per record, the last one pointing at the last record.
    SyntheticDbOptions options;
    options.g1 = 2;
    options.g2 = 3;
    options.records = 6;
    const fs::path whole = m_dir / "whole.bin";
    ASSERT_TRUE(WriteSyntheticDb(whole, options));
    const Bytes full = Read(whole);
    // 44 header bytes, six 16-byte entries and a 4-byte trailer: 144.
    const std::size_t recordsStart = 44 + 16 * 6 + 4;
    ASSERT_EQ(full.size(), recordsStart + 6 * 36);
    ASSERT_EQ(CheckDatabaseFile(whole), PrepareError::None);

    struct Case {
        const char* name;
        std::size_t length;
    };
    // The last case keeps every record but one byte, and the last entry still points at a record
    // that is not whole, so one missing byte is enough to refuse the file.
    for (const Case& c : {Case{"at the start of the records", recordsStart}, Case{"half-way", recordsStart + 3 * 36},
                          Case{"one record short", recordsStart + 5 * 36}, Case{"one byte short", full.size() - 1}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "cut.bin";
        Write(path, Slice(full, 0, c.length));
        std::string why;
        EXPECT_EQ(CheckDatabaseFile(path, &why), PrepareError::NotDatabase);
        // why names the failing check, and the message is printed when it does not mention an
        // index entry.
        EXPECT_NE(why.find("index entry"), std::string::npos) << why;
        CDbPreparation prep;
        fs::path out = "stale";
        EXPECT_FALSE(prep.PrepareHeaderFile(path, out));
        EXPECT_EQ(prep.LastError(), PrepareError::NotDatabase);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(fs::exists(m_dir / "FF00.bin"));
    }
}

// Whatever the generator makes stands for the server's files: grids with few and many records,
// odd bytes after the last record, no index at all. Each one passes and is cut whole.
TEST_F(DbPiecesTest, EveryDatabaseTheGeneratorMakesPasses)
{
    struct Case {
        std::uint16_t g1, g2;
        std::uint64_t records;
        std::uint32_t tail;
    };
    // The cases include databases with no index (0×0 and 0×7), tails of up to 35 bytes (one short
    // of a record), and a 120×90 grid with 10800 entries over 2000 records.
    const Case cases[] = {{4, 4, 100, 0},  {2, 3, 6, 0}, {2, 3, 1, 35}, {16, 16, 3, 1},      {1, 1, 1, 0},
                          {3, 5, 1500, 7}, {0, 0, 0, 0}, {0, 7, 0, 12}, {120, 90, 2000, 35}, {1, 1, 50, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.g1) + "x" + std::to_string(c.g2) + ", " + std::to_string(c.records) +
                     " records, tail " + std::to_string(c.tail));
        SyntheticDbOptions options;
        options.g1 = c.g1;
        options.g2 = c.g2;
        options.records = c.records;
        options.tailBytes = c.tail;
        const fs::path path = m_dir / "generated.bin";
        ASSERT_TRUE(WriteSyntheticDb(path, options));
        std::string why;
        EXPECT_EQ(CheckDatabaseFile(path, &why), PrepareError::None) << why;
        CDbPreparation prep;
        const Pieces p = PrepareAll(prep, path);
        EXPECT_TRUE(p.header && p.index && p.records);
        // The records piece keeps every record and the tail, so its length is unchanged.
        EXPECT_EQ(fs::file_size(p.ff02), c.records * 36 + c.tail);
    }
    // An index with entries needs records to point at: the generator makes no such database.
    SyntheticDbOptions empty;
    // Only records is set, and the generator refuses it without leaving a file.
    empty.records = 0;
    EXPECT_FALSE(WriteSyntheticDb(m_dir / "empty.bin", empty));
    EXPECT_FALSE(fs::exists(m_dir / "empty.bin"));
}

TEST_F(DbPiecesTest, LargeFileIsConvertedAcrossReadBoundaries)
{
    // Large enough for the records to be read in several chunks; each record differs.
    constexpr std::uint16_t kG1 = 50, kG2 = 40;
    // 20000 records make 720000 bytes of records to convert.
    constexpr int kRecords = 20000;
    Bytes db = MakeHeader(kG1, kG2);
    // Entry i holds i three times and the absolute offset of record i, 44 + 32000 + 4 + 36i, so
    // the piece must show 36i.
    for (std::uint32_t i = 0; i < kG1 * kG2; ++i) {
        for (int v = 0; v < 3; ++v)
            AppendLe32(db, i);
        AppendLe32(db, 44 + 16 * kG1 * kG2 + 4 + 36 * i);
    }
    AppendLe32(db, kTrailer);
    Bytes expected;
    for (int i = 0; i < kRecords; ++i) {
        // The base wraps modulo 256; steps of 7 make neighbouring records differ.
        const auto base = static_cast<std::uint8_t>(i * 7);
        const Bytes r = MakeRecord(base), e = ExpectedRecord(base);
        db.insert(db.end(), r.begin(), r.end());
        expected.insert(expected.end(), e.begin(), e.end());
    }
    // In a 5-byte tail, the first four bytes are reversed and the fifth is copied.
    db.insert(db.end(), {0x01, 0x02, 0x03, 0x04, 0x05});
    expected.insert(expected.end(), {0x04, 0x03, 0x02, 0x01, 0x05});
    const fs::path path = m_dir / "large.bin";
    Write(path, db);

    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, path);
    ASSERT_TRUE(p.header && p.index && p.records);
    const Bytes index = Read(p.ff01);
    ASSERT_EQ(index.size(), 16u * kG1 * kG2 + 4);
    // The last of the 2000 entries starts at 16 × 1999 = 31984.
    const std::size_t last = 16u * (kG1 * kG2 - 1);
    EXPECT_EQ(Slice(index, last, 16),
              (Bytes{0x00, 0x00, 0x07, 0xCF, 0x00, 0x00, 0x07, 0xCF, 0x00, 0x00, 0x07, 0xCF, 0x00, 0x01, 0x19,
                     0x1C}));  // 1999, 36 * 1999
    // The comparison is done in EXPECT_TRUE, so a failure does not print 720000 bytes.
    EXPECT_TRUE(Read(p.ff02) == expected);
}

TEST_F(DbPiecesTest, TailShorterThanOneValueIsCopiedUnchanged)
{
    // A 0×0 grid, one record at offset 48 and a 3-byte tail.
    Bytes db = MakeHeader(0, 0);
    AppendLe32(db, kTrailer);
    const Bytes record = MakeRecord(0x00);
    db.insert(db.end(), record.begin(), record.end());
    db.insert(db.end(), {0xE1, 0xE2, 0xE3});
    const fs::path path = m_dir / "db.bin";
    Write(path, db);

    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, path);
    ASSERT_TRUE(p.records);
    Bytes expected = ExpectedRecord(0x00);
    expected.insert(expected.end(), {0xE1, 0xE2, 0xE3});
    // No 32-bit value fits in three bytes, so they are copied as they are.
    EXPECT_EQ(Read(p.ff02), expected);
}

TEST_F(DbPiecesTest, RejectsWrongMagicInAnyByte)
{
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("byte " + std::to_string(i));
        Bytes db = MakeFixture23();
        // XOR with 0x20 flips one bit, which makes the magic wrong in exactly this byte.
        db[i] = static_cast<std::uint8_t>(db[i] ^ 0x20);  // "%CDB" -> "%cDB" etc.
        const fs::path path = m_dir / "db.bin";
        Write(path, db);

        CDbPreparation prep;
        fs::path out = "stale";
        EXPECT_FALSE(prep.PrepareHeaderFile(path, out));
        EXPECT_EQ(prep.LastError(), PrepareError::NotDatabase);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(fs::exists(m_dir / "FF00.bin"));
        // Without a header the later steps refuse to guess the dimensions.
        EXPECT_FALSE(prep.PrepareIndexFile(path, out));
        EXPECT_EQ(prep.LastError(), PrepareError::NoHeader);
        EXPECT_FALSE(fs::exists(m_dir / "FF01.bin"));
    }
}

TEST_F(DbPiecesTest, FailedHeaderStepForgetsEarlierDimensions)
{
    const fs::path good = m_dir / "good.bin";
    const fs::path bad = m_dir / "bad.bin";
    Write(good, MakeFixture23());
    Write(bad, Bytes{'N', 'O', 'P', 'E'});
    CDbPreparation prep;
    fs::path out;
    ASSERT_TRUE(prep.PrepareHeaderFile(good, out));
    EXPECT_FALSE(prep.PrepareHeaderFile(bad, out));
    EXPECT_FALSE(prep.PrepareRecordFile(bad, out));
    // NoHeader rather than NotDatabase shows that the bad header step dropped the good file's G1
    // and G2 instead of keeping them.
    EXPECT_EQ(prep.LastError(), PrepareError::NoHeader);
}

TEST_F(DbPiecesTest, UnreadableDatabaseFailsWithoutPieces)
{
    // An empty file counts as CannotRead, while the 10-byte file in another test counts as
    // NotDatabase.
    Write(m_dir / "empty.bin", {});
    fs::create_directory(m_dir / "folder.bin");
    struct Case {
        const char* name;
        fs::path path;
    };
    for (const Case& c : {Case{"missing", m_dir / "missing.bin"}, Case{"empty", m_dir / "empty.bin"},
                          Case{"folder", m_dir / "folder.bin"}}) {
        SCOPED_TRACE(c.name);
        CDbPreparation prep;
        fs::path out;
        EXPECT_FALSE(prep.PrepareHeaderFile(c.path, out));
        EXPECT_EQ(prep.LastError(), PrepareError::CannotRead);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(fs::exists(m_dir / "FF00.bin"));
    }
    // Looking at a missing database must not create it.
    EXPECT_FALSE(fs::exists(m_dir / "missing.bin"));
}

TEST_F(DbPiecesTest, UnwritablePieceFailsAndLeavesNothing)
{
    const fs::path db = m_dir / "db.bin";
    Write(db, MakeFixture23());

    {
        SCOPED_TRACE("output folder is a file");
        Write(m_dir / "plain", {1});
        // The constructor takes the output folder; plain/sub cannot exist, because plain is a
        // regular file.
        CDbPreparation prep(m_dir / "plain" / "sub");
        fs::path out;
        EXPECT_FALSE(prep.PrepareHeaderFile(db, out));
        EXPECT_EQ(prep.LastError(), PrepareError::CannotWrite);
        EXPECT_TRUE(out.empty());
    }
    {
        SCOPED_TRACE("index piece name taken by a folder");
        const fs::path outDir = m_dir / "out";
        // A folder holds the index piece's name, while the header piece's name stays free.
        fs::create_directories(outDir / "FF01.bin");
        CDbPreparation prep(outDir);
        fs::path out;
        ASSERT_TRUE(prep.PrepareHeaderFile(db, out));
        EXPECT_EQ(out, outDir / "FF00.bin");
        EXPECT_FALSE(prep.PrepareIndexFile(db, out));
        EXPECT_EQ(prep.LastError(), PrepareError::CannotWrite);
    }
}

TEST_F(DbPiecesTest, FailedWriteRemovesThePartialPiece)
{
    // /dev/full accepts opening, but its writes fail for lack of space.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    Bytes db = MakeFixture23();
    // Appending 1000 records after the fixture's tail grows the records section to 36080 bytes.
    for (int i = 0; i < 1000; ++i) {
        const Bytes r = MakeRecord(static_cast<std::uint8_t>(i));
        db.insert(db.end(), r.begin(), r.end());
    }
    const fs::path path = m_dir / "db.bin";
    Write(path, db);
    // Every write to this piece fails for lack of space.
    fs::create_symlink("/dev/full", m_dir / "FF02.bin");

    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, path);
    EXPECT_TRUE(p.header && p.index);
    EXPECT_FALSE(p.records);
    EXPECT_EQ(prep.LastError(), PrepareError::CannotWrite);
    EXPECT_TRUE(p.ff02.empty());
    // symlink_status does not follow the link, so this checks that the link itself was removed;
    // exists on the link would see /dev/full.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "FF02.bin")));
}

TEST_F(DbPiecesTest, NeverOverwritesTheDatabaseItself)
{
    // A database that happens to carry a piece's name would be truncated while being cut.
    const Bytes original = MakeFixture23();
    // Named like the record piece in its own folder, so the record step's output path is its input
    // path.
    const fs::path path = m_dir / "FF02.bin";
    Write(path, original);
    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, path);
    EXPECT_TRUE(p.header && p.index);
    EXPECT_FALSE(p.records);
    EXPECT_EQ(prep.LastError(), PrepareError::CannotWrite);
    // Header and index pieces use other names, so only the record step meets the clash, and the
    // database stays byte for byte the same.
    EXPECT_EQ(Read(path), original);
}

TEST_F(DbPiecesTest, PathWithoutFolderWritesIntoCurrentFolder)
{
    Write(m_dir / "db.bin", MakeFixture23());
    const fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    CDbPreparation prep;
    const Pieces p = PrepareAll(prep, "db.bin");
    // The working folder is restored before any ASSERT, since a failing ASSERT returns at once and
    // would leave the process inside the temporary folder.
    fs::current_path(previous);

    ASSERT_TRUE(p.header && p.index && p.records);
    // A bare file name has an empty folder part, so the piece paths stay relative.
    EXPECT_EQ(p.ff00, fs::path("FF00.bin"));
    EXPECT_EQ(p.ff02, fs::path("FF02.bin"));
    EXPECT_EQ(Read(m_dir / "FF00.bin"), kExpectedHeaderPiece23);
    // Six 16-byte entries plus the trailer.
    EXPECT_EQ(fs::file_size(m_dir / "FF01.bin"), 100u);
}

TEST(DbPiecesNames, FolderPartAndPieceNames)
{
    // The folder part of a bare name is an empty path, not ".".
    EXPECT_EQ(CDbPreparation::GetFileDirectory("db.bin"), fs::path());
    EXPECT_EQ(CDbPreparation::GetFileDirectory("a/db.bin"), fs::path("a"));
    EXPECT_EQ(CDbPreparation::GetFileDirectory("/var/lib/vek/ULDB.bin"), fs::path("/var/lib/vek"));
    // The piece id is written as four hex digits, followed by .bin.
    EXPECT_EQ(CDbPreparation::PieceFileName(0xFF00), "FF00.bin");
    EXPECT_EQ(CDbPreparation::PieceFileName(0xFF02), "FF02.bin");
    // A folder given to the constructor replaces the database's own folder in the piece path.
    EXPECT_EQ(CDbPreparation("/out").PiecePath("/in/db.bin", 0xFF01), fs::path("/out/FF01.bin"));
}

}  // namespace
