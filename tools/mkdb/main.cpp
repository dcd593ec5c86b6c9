// vek-mkdb: writes a synthetic speed-camera database file for tests and benchmarks.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/mkdb/synthetic_db.h"

namespace {
// Exit status for a failed write, or for an unexpected error while parsing.
constexpr int kExitFailure = 1;
// Exit status for bad command-line input, including options that describe no valid database.
constexpr int kExitUsage = 2;
// Decimal megabytes, so --size 5 asks for about 5,000,000 bytes.
constexpr std::uint64_t kBytesPerMb = 1000 * 1000;
}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Writes a synthetic little-endian \"%CDB\" speed-camera database file."};
    std::string out;
    SyntheticDbOptions o;
    // These fields are read into unsigned and range-checked while parsing, then narrowed
    // afterwards; the range checks make those casts lossless.
    unsigned year = o.year, month = o.month, day = o.day, issue = o.issue;
    // Zero means --size was not given. --records and --size exclude each other.
    std::uint64_t sizeMb = 0;

    app.add_option("OUT", out, "database file to write")->required();
    app.add_option("--g1", o.g1, "first index dimension (G1)")->check(CLI::Range(0, 65535));
    app.add_option("--g2", o.g2, "second index dimension (G2)")->check(CLI::Range(0, 65535));
    auto* records = app.add_option("--records", o.records, "number of 36-byte records");
    app.add_option("--size", sizeMb, "pick the record count for about this many MB (10^6 bytes)")->excludes(records);
    app.add_option("--seed", o.seed, "seed of the pseudo-random content");
    app.add_option("--tail", o.tailBytes, "odd bytes after the last record (0..35)")
        ->check(CLI::Range(0u, kSyntheticMaxTail));
    app.add_option("--year", year, "database year")->check(CLI::Range(0, 65535));
    app.add_option("--month", month, "database month")->check(CLI::Range(0, 255));
    app.add_option("--day", day, "database day")->check(CLI::Range(0, 255));
    app.add_option("--issue", issue, "database issue number")->check(CLI::Range(0, 65535));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help ends here too, with its own exit code 0.
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vek-mkdb: %s\n", e.what());
        return kExitFailure;
    }

    o.year = static_cast<std::uint16_t>(year);
    o.month = static_cast<std::uint8_t>(month);
    o.day = static_cast<std::uint8_t>(day);
    o.issue = static_cast<std::uint16_t>(issue);
    // For example, --size 1 with the default 4 x 4 index and no tail leaves 999,696 bytes after
    // the fixed part, which gives 27,769 records and a 999,988-byte file.
    if (sizeMb > 0)
        o.records = SyntheticRecordsForSize(sizeMb * kBytesPerMb, o.g1, o.g2, o.tailBytes);

    // A --size too small for the index leaves zero records, and this rejects that when the index
    // has entries.
    if (!SyntheticDbOptionsValid(o)) {
        std::fprintf(stderr, "vek-mkdb: an index of %u x %u entries needs at least one record to point at\n",
                     unsigned{o.g1}, unsigned{o.g2});
        return kExitUsage;
    }
    // On failure the writer has already removed any partial file.
    if (!WriteSyntheticDb(out, o)) {
        std::fprintf(stderr, "vek-mkdb: cannot write '%s'\n", out.c_str());
        return kExitFailure;
    }
    // The size printed is computed from the options, not read back from the file.
    std::printf("%s: %llu bytes, G1=%u G2=%u, %llu records, tail %u\n", out.c_str(),
                static_cast<unsigned long long>(SyntheticDbSize(o)), unsigned{o.g1}, unsigned{o.g2},
                static_cast<unsigned long long>(o.records), o.tailBytes);
    return 0;
}
