// Cutting a database file into its pieces against plain copies of the same file: the cut reads
// and writes every byte once, like a copy, and should cost little more than one.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "protocol/db_pieces.h"
#include "tools/mkdb/synthetic_db.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kDatabaseBytes = 50'000'000;
constexpr int kRounds = 9;  // best of, so a stray pause does not decide the figure
constexpr std::size_t kCopyBuffer = 1 << 19;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool Prepare(const fs::path& db)
{
    CDbPreparation prep;
    fs::path ff00, ff01, ff02;
    return prep.PrepareHeaderFile(db, ff00) && prep.PrepareIndexFile(db, ff01) && prep.PrepareRecordFile(db, ff02);
}

bool CopyLoop(const fs::path& from, const fs::path& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<unsigned char> buffer(kCopyBuffer);
    bool ok = true;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        if (std::fwrite(buffer.data(), 1, got, out) != got)
            ok = false;
    std::fclose(in);
    return std::fclose(out) == 0 && ok;
}

bool CopyFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Best time of one step over the rounds; negative once a run failed.
struct Best {
    double seconds = -1;
    bool failed = false;
    template <typename Step>
    void Time(Step step)
    {
        const auto start = Clock::now();
        if (!step())
            failed = true;
        const double s = Seconds(Clock::now() - start);
        if (seconds < 0 || s < seconds)
            seconds = s;
    }
};

}  // namespace

int main()
{
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path() / ("vek_bench_prepare_" + std::to_string(rd()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }
    const fs::path db = dir / "ULDB.bin";

    SyntheticDbOptions options;
    options.g1 = 120;
    options.g2 = 90;
    options.tailBytes = 7;
    options.records = SyntheticRecordsForSize(kDatabaseBytes, options.g1, options.g2, options.tailBytes);
    if (!WriteSyntheticDb(db, options)) {
        std::fprintf(stderr, "cannot write %s\n", db.c_str());
        fs::remove_all(dir, ec);
        return 1;
    }
    const double mb = static_cast<double>(SyntheticDbSize(options)) / 1e6;

    // The three take turns in every round, so a busy moment on the machine hits all of them.
    Best prepareBest, loopBest, copyBest;
    for (int i = 0; i < kRounds; ++i) {
        prepareBest.Time([&] { return Prepare(db); });
        loopBest.Time([&] { return CopyLoop(db, dir / "copy-loop.bin"); });
        copyBest.Time([&] { return CopyFile(db, dir / "copy-file.bin"); });
    }
    fs::remove_all(dir, ec);
    const double prepare = prepareBest.seconds, loop = loopBest.seconds, copy = copyBest.seconds;
    if (prepareBest.failed || loopBest.failed || copyBest.failed) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("database: %.1f MB, G1=%u G2=%u, best of %d runs\n", mb, unsigned{options.g1}, unsigned{options.g2},
                kRounds);
    std::printf("prepare FF00/FF01/FF02: %8.1f MB/s\n", mb / prepare);
    std::printf("copy, read/write loop:  %8.1f MB/s  (prepare takes %.2fx its time)\n", mb / loop, prepare / loop);
    std::printf("copy, copy_file:        %8.1f MB/s  (prepare takes %.2fx its time)\n", mb / copy, prepare / copy);
    return 0;
}
