#include "protocol/index_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

class IndexFileTest : public ::testing::Test {
protected:
    static void Write(const fs::path& path, const Bytes& bytes) { WriteBytes(path, bytes); }
    static Bytes Read(const fs::path& path) { return ReadBytes(path); }

    TempDir m_temp{"vek_index_file"};
    const fs::path m_dir = m_temp.Path();
};

// FF01.bin content whose every byte differs from zero, so a zero in the output can only come
// from missing data.
Bytes MakeFf01(std::size_t length)
{
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(0x80 | (i % 0x7F));
    return b;
}

TEST_F(IndexFileTest, KeepsSecondHalfOfEachEntry)
{
    struct Case {
        std::size_t ff01Length;
        Bytes expected;
    };
    const Bytes ff01 = MakeFf01(100);
    auto at = [&](std::size_t offset) { return ff01[offset]; };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {4, {0, 0, 0, 0}},  // trailer only
        // Cut inside the first entry's kept half: what is missing becomes zero.
        {5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {12, {at(8), at(9), at(10), at(11), 0, 0, 0, 0, 0, 0, 0, 0}},
        // One entry and its trailer.
        {20, {at(8), at(9), at(10), at(11), at(12), at(13), at(14), at(15), 0, 0, 0, 0}},
        // A second entry of 10 bytes: it reaches 6 bytes into its kept half (the last 4 of them
        // are where a trailer would be).
        {30, {at(8),  at(9),  at(10), at(11), at(12), at(13), at(14), at(15), at(24), at(25),
              at(26), at(27), at(28), at(29), 0,      0,      0,      0,      0,      0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("FF01.bin of " + std::to_string(c.ff01Length) + " bytes");
        const fs::path in = m_dir / "FF01.bin";
        const fs::path out = m_dir / "Index.bin";
        Write(in, Bytes(ff01.begin(), ff01.begin() + static_cast<std::ptrdiff_t>(c.ff01Length)));
        ASSERT_TRUE(BuildIndexFile(in, out));
        EXPECT_EQ(Read(out), c.expected);
        EXPECT_TRUE(fs::exists(in));  // removing FF01.bin is the caller's business
    }
}

TEST_F(IndexFileTest, LengthIsEightPerEntryPlusFour)
{
    // Six entries and a trailer (G1 = 2, G2 = 3), and large enough to span several reads.
    for (std::size_t entries : {std::size_t{6}, std::size_t{100000}}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        const Bytes ff01 = MakeFf01(entries * 16 + 4);
        Write(m_dir / "FF01.bin", ff01);
        ASSERT_TRUE(BuildIndexFile(m_dir / "FF01.bin", m_dir / "Index.bin"));
        const Bytes index = Read(m_dir / "Index.bin");
        ASSERT_EQ(index.size(), entries * 8 + 4);
        const std::size_t last = entries - 1;
        EXPECT_EQ(Bytes(index.end() - 12, index.end() - 4),
                  Bytes(ff01.begin() + static_cast<std::ptrdiff_t>(last * 16 + 8),
                        ff01.begin() + static_cast<std::ptrdiff_t>(last * 16 + 16)));
        EXPECT_EQ(Bytes(index.end() - 4, index.end()), Bytes(4, 0));
    }
}

TEST_F(IndexFileTest, FailsWithoutLeavingOutput)
{
    Write(m_dir / "FF01.bin", MakeFf01(100));
    EXPECT_FALSE(BuildIndexFile(m_dir / "missing.bin", m_dir / "Index.bin"));
    EXPECT_FALSE(fs::exists(m_dir / "Index.bin"));

    EXPECT_FALSE(BuildIndexFile(m_dir / "FF01.bin", m_dir / "no-such-folder" / "Index.bin"));

    // Writing onto its own source would destroy FF01.bin.
    EXPECT_FALSE(BuildIndexFile(m_dir / "FF01.bin", m_dir / "FF01.bin"));
    EXPECT_EQ(Read(m_dir / "FF01.bin"), MakeFf01(100));

    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", m_dir / "full.bin");
        EXPECT_FALSE(BuildIndexFile(m_dir / "FF01.bin", m_dir / "full.bin"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "full.bin")));
    }
}

}  // namespace
