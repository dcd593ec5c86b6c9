// Whole update runs (identification, listing, deletes, the three pieces) of a given database into
// an instant unit, against the pauses the runs must make, and the peak memory of a run.
//
// Each run goes on in a fresh child process (this program started again with --run-child), so the
// peak memory of one run is not raised by another, nor by the simulated unit: the unit keeps every
// file it receives in memory and stays in the parent, on the far side of a pseudo-terminal.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/transfer_floor.h"
#include "device/serial_comm.h"
#include "tests/support/recording_view.h"
#include "tools/mkdb/synthetic_db.h"
#include "tools/sim/vek_simulator.h"
#include "platform/program_folder.h"
#include "update/update_presenter.h"
#include "update/update_runs.h"
#include "text/catalogue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A run counts as "ok" when its wall time is at most this many times its floor; the verdict text
// "above 1.3" in RunParent is written out by hand and must follow this value.
constexpr double kTargetRatio = 1.3;
// main takes a call with exactly five arguments and this flag first as a child run of port,
// database and program folder, the order RunInChild passes them in.
constexpr const char* kChildFlag = "--run-child";
// The only argument the parent accepts; any other one prints the usage and exits with 2.
constexpr const char* kLargeFlag = "--with-100mb";
// A child that has not finished by then is stuck; the 100 MB run needs about four minutes.
constexpr unsigned kChildTimeLimitSeconds = 30 * 60;

// Pauses of the identification and upload runs, besides those of the transfers.
constexpr auto kPauseBeforeConnectPass = 1000ms;
// Added once per run in RunShape::Floor, whatever the unit's firmware answer.
constexpr auto kPauseAfterFirmware = 100ms;
// Multiplied by the listed files, so the unit's three configured entries add three such pauses.
constexpr auto kPauseAfterListedFile = 10ms;
// The listing ends with the first index the unit does not answer; its whole wait is spent.
constexpr auto kListingEndWait = 1000ms;
// One pause before FF01 and one before FF02, added once per run.
constexpr auto kPauseBeforeFF01AndFF02 = 2 * 100ms;

// Command numbers as the simulator counts them: 113 counts connection passes, 995 listing queries,
// and 999 transfer sentences, whose replies also answer every frame.
constexpr int kCmdLink = 113;
constexpr int kCmdList = 995;
constexpr int kCmdTransfer = 999;

// The shape of the synthetic databases: an index grid of this size, records filling the rest.
constexpr std::uint16_t kGridRows = 32;
// Passed both to the database options and to SyntheticRecordsForSize, so the records are sized to
// fill what the grid leaves of the target size.
constexpr std::uint16_t kGridColumns = 32;

struct Case {
    const char* label;
    std::uint64_t bytes;
    // Large cases run only when kLargeFlag is given.
    bool large;  // only with kLargeFlag
};

// The label also names the case's folder under the temporary directory, so labels must be distinct
// and usable as path names; 1'126'400 bytes is 1100 KiB.
constexpr Case kCases[] = {
    {"1.1 MB", 1'126'400, false},
    {"10 MB", 10ull * 1024 * 1024, false},
    {"100 MB", 100ull * 1024 * 1024, true},
};

// Fractional milliseconds, e.g. 1500 microseconds gives 1.5.
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// "VmHWM:    1234 kB" from /proc/self/status; the resource usage's maximum where that is missing.
long PeakResidentKb()
{
    // kb stays -1 when the file holds no VmHWM line, and the resource usage's maximum resident
    // size is returned instead.
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            // Only a line starting with "VmHWM:" matches; the space in the format skips any
            // whitespace before the number.
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
                break;
            }
        }
        std::fclose(status);
        if (kb >= 0) {
            return kb;
        }
    }
    rusage usage{};
    // -1 when neither source gives a value; Mb then yields a negative figure.
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// ---- the child: one update run ----------------------------------------------------------------

int RunChild(const std::string& port, const fs::path& db, const fs::path& programFolder)
{
    ::alarm(kChildTimeLimitSeconds);
    SetProgramFolder(programFolder);
    // Taken before the run's objects exist, so the parent's growth column is the run's own rise of
    // the high-water mark.
    const long before = PeakResidentKb();
    double wallMs = 0;
    bool ok = false;
    {
        // The run's objects live only in this block; the high-water mark read after it still holds
        // their peak, as it never falls.
        RecordingView view;
        CSerialComm serial;
        SheetState sheet;
        UpdatePresenter presenter(view, sheet);
        presenter.Begin(UpdateRunKind::Update);
        RunContext ctx{serial, presenter, nullptr};
        UpdateRequest request;
        request.port = port;
        request.givenDbFile = db;

        const auto start = Clock::now();
        const RunOutcome outcome = RunUpdate(ctx, request);
        wallMs = Ms(Clock::now() - start);
        // The run succeeds only when its outcome says so and the view showed exactly one message,
        // the success text; any further message fails it.
        ok = outcome.Succeeded() && view.Messages() == std::vector<std::string>{Text(TextId::UpdateSucceeded)};
        if (!ok) {
            for (const std::string& line : view.Log()) {
                std::fprintf(stderr, "  child: %s\n", line.c_str());
            }
        }
    }
    // Stdout is the parent's pipe; this line must match RunInChild's sscanf format field for
    // field.
    std::printf("result ok=%d wall_ms=%.3f hwm_before_kb=%ld hwm_kb=%ld\n", ok ? 1 : 0, wallMs, before,
                PeakResidentKb());
    return ok ? 0 : 1;
}

// ---- the parent ------------------------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    double wallMs = 0;
    long hwmBeforeKb = -1;
    long hwmKb = -1;
};

// Starts this program again as a child for one run and collects the line it prints.
ChildResult RunInChild(const std::string& port, const fs::path& db, const fs::path& programFolder)
{
    // The defaults (not ok, -1 kB) are what every early return reports.
    ChildResult result;
    std::string self = "/proc/self/exe";
    std::string flag = kChildFlag, dbArg = db.string(), folderArg = programFolder.string(), portArg = port;
    // execv takes non-const strings, so the arguments are built as mutable copies before the fork,
    // leaving the child nothing to allocate.
    char* args[] = {self.data(), flag.data(), portArg.data(), dbArg.data(), folderArg.data(), nullptr};

    int fds[2];
    // Both ends close on exec; the dup2 copy onto stdout does not carry the flag, so the new
    // program keeps only its stdout on the pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // Only calls that are safe after forking a threaded process, up to the exec.
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(self.c_str(), args);
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t got;
    // A zero read is end of file, which comes once the child has exited and the parent's own write
    // end is closed; interrupted reads are retried, other errors stop reading.
    while ((got = ::read(fds[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            out.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Reaps the child, retrying while interrupted, so its exit status is known below.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int ok = 0;
    // Anything the child printed before its result line is skipped.
    const std::size_t at = out.find("result ");
    if (at != std::string::npos &&
        std::sscanf(out.c_str() + at, "result ok=%d wall_ms=%lf hwm_before_kb=%ld hwm_kb=%ld", &ok, &result.wallMs,
                    &result.hwmBeforeKb, &result.hwmKb) == 4) {
        // ok needs the line's ok=1, a normal exit and status 0.
        result.ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "  child ended by signal %d\n", WTERMSIG(status));
    }
    return result;
}

// What the unit saw of a run, and the pauses that came with it.
struct RunShape {
    std::size_t requests = 0;
    std::size_t frames = 0;
    std::size_t endSentences = 0;
    std::size_t connectPasses = 0;
    std::size_t listedFiles = 0;
    std::size_t listingEnds = 0;
    std::size_t unansweredOther = 0;  // retries would make the floor meaningless

    // Each count times its pause, plus the once-per-run pauses; e.g. one connection pass, three
    // listed files and one listing end give 1000 + 30 + 1000 ms, plus 100 and 200 ms, plus the
    // request, frame and end-sentence terms.
    std::chrono::milliseconds Floor() const
    {
        return connectPasses * kPauseBeforeConnectPass + requests * bench::kPausePerSentence + kPauseAfterFirmware +
            listedFiles * kPauseAfterListedFile + listingEnds * kListingEndWait + kPauseBeforeFF01AndFF02 +
            frames * bench::kPausePerFrame + endSentences * bench::kPauseBeforeEndSentence;
    }
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

RunShape ShapeOfRun(const vsim::VekSimulator& unit, std::size_t filesListed)
{
    RunShape shape;
    shape.requests = unit.RequestCount();
    shape.frames = unit.FrameCount();
    for (const vsim::SimRequestRecord& r : unit.Requests()) {
        // Sentences beginning "$PROY999,2," are the end sentences, each with its own pause in the
        // floor.
        if (StartsWith(r.text, "$PROY999,2,")) {
            ++shape.endSentences;
        }
    }
    shape.connectPasses = unit.RequestCount(kCmdLink);
    const std::size_t listing = unit.RequestCount(kCmdList);
    // Listing queries beyond the configured files are ends: 4 queries for 3 files give 3 listed
    // files and 1 end; fewer queries than files give no end.
    shape.listedFiles = std::min(listing, filesListed);
    shape.listingEnds = listing - shape.listedFiles;
    // Requests minus replies per command, clamped at zero so surplus replies cannot wrap the
    // unsigned count.
    for (int command : {104, 108, 109, 113, 996, 997}) {
        shape.unansweredOther +=
            unit.RequestCount(command) - std::min(unit.RequestCount(command), unit.ReplyCount(command));
    }
    // Every transfer sentence and every frame expects a 999 reply.
    const std::size_t transferInputs = unit.RequestCount(kCmdTransfer) + shape.frames;
    shape.unansweredOther += transferInputs - std::min(transferInputs, unit.ReplyCount(kCmdTransfer));
    return shape;
}

struct Row {
    const Case* c = nullptr;
    std::uint64_t dbBytes = 0;
    ChildResult child;
    RunShape shape;
    bool unitComplete = false;
    std::string failure;
};

Row RunCase(const Case& c, const fs::path& dir)
{
    Row row;
    row.c = &c;
    const fs::path caseDir = dir / c.label;
    std::error_code ec;
    fs::create_directories(caseDir / "given", ec);
    fs::create_directories(caseDir / "program", ec);
    const fs::path db = caseDir / "given" / "TW_DB.bin";
    SyntheticDbOptions options;
    options.g1 = kGridRows;
    options.g2 = kGridColumns;
    // The records aim at c.bytes; the size actually written is read back into dbBytes.
    options.records = SyntheticRecordsForSize(c.bytes, kGridRows, kGridColumns, 0);
    if (ec || !WriteSyntheticDb(db, options)) {
        row.failure = "cannot write the database";
        return row;
    }
    row.dbBytes = fs::file_size(db, ec);

    // Three entries, and their count is the filesListed ShapeOfRun compares listing queries with.
    const std::vector<vsim::SimFileEntry> listed = {{0xFF00, 11}, {0xFF01, 12}, {0xFF02, 13}};
    vsim::SimConfig config;  // a current firmware: 11264-byte frames, Index.bin, region asked
    config.linkState = 1;
    config.files = listed;
    vsim::VekSimulator unit(config);
    std::string error;
    if (!unit.Start(&error)) {
        row.failure = "simulator: " + error;
        return row;
    }
    // The child opens the pseudo-terminal's far end as its port while the unit keeps running in
    // this process.
    row.child = RunInChild(unit.SlavePath(), db, caseDir / "program");
    unit.Stop();
    // The unit's counts are read after the child has ended and the unit is stopped.
    row.shape = ShapeOfRun(unit, listed.size());
    row.unitComplete = unit.StoredFile(0xFF00) && unit.StoredFile(0xFF01) && unit.StoredFile(0xFF02);
    // The first failing check names the failure: the run, then the stored pieces, then unanswered
    // requests.
    if (!row.child.ok) {
        row.failure = "the run did not succeed";
    } else if (!row.unitComplete) {
        row.failure = "the unit lacks a piece";
    } else if (row.shape.unansweredOther != 0) {
        row.failure = std::to_string(row.shape.unansweredOther) + " requests without answer";
    }
    // Each case's folder, database included, is removed before the next case is built.
    fs::remove_all(caseDir, ec);
    return row;
}

// Kilobytes to megabytes, e.g. 204800 kB gives 200.0 MB.
double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

int RunParent(bool withLarge)
{
    // The process id in the folder name keeps two runs of the parent apart.
    const fs::path dir = fs::temp_directory_path() / ("vek_bench_update_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }

    std::printf("Update runs of a given database into an instant unit over a pseudo-terminal\n");
    std::printf(
        "unit: firmware 1.4.0.2 (11264-byte frames, Index.bin, region asked), linked, FF00/FF01/FF02"
        " listed\n");
    std::printf(
        "floor = 1000 ms connection pass + 10 ms before every request + 100 ms after the firmware"
        " + 10 ms per listed file\n"
        "        + 1000 ms wait of the listing's last query + 100 ms before FF01 and before FF02\n"
        "        + 20 ms per frame + 100 ms before each end sentence\n");
    std::printf("each run in a child process; peak = its VmHWM, growth = VmHWM after the run minus before\n");
    if (!withLarge) {
        std::printf("the 100 MB run (about 4 minutes) is left out; pass %s to include it\n", kLargeFlag);
    }
    std::printf("\n");
    std::fflush(stdout);

    std::vector<Row> rows;
    for (const Case& c : kCases) {
        // The large case is skipped unless kLargeFlag was passed, and then has no row.
        if (c.large && !withLarge) {
            continue;
        }
        std::fprintf(stderr, "update run with a %s database...\n", c.label);
        rows.push_back(RunCase(c, dir));
    }
    fs::remove_all(dir, ec);

    bool allOk = true;
    std::printf("%-7s %11s %7s %8s %9s %9s %9s %6s %9s %9s  %s\n", "db", "bytes", "frames", "requests", "wall s",
                "floor s", "excess s", "ratio", "peak MB", "growth MB", "");
    for (const Row& row : rows) {
        const double floorMs = Ms(row.shape.Floor());
        // A zero floor gives a ratio of 0 rather than a division by zero.
        const double ratio = floorMs > 0 ? row.child.wallMs / floorMs : 0;
        const bool ok = row.failure.empty();
        std::printf("%-7s %11llu %7zu %8zu %9.3f %9.3f %9.3f %6.3f %9.1f %9.1f  %s\n", row.c->label,
                    static_cast<unsigned long long>(row.dbBytes), row.shape.frames, row.shape.requests,
                    row.child.wallMs / 1000, floorMs / 1000, (row.child.wallMs - floorMs) / 1000, ratio,
                    Mb(row.child.hwmKb), Mb(row.child.hwmKb - row.child.hwmBeforeKb),
                    !ok                         ? ("FAILED: " + row.failure).c_str()
                        : ratio <= kTargetRatio ? "ok"
                                                : "above 1.3");
        // The exit code turns to 1 on any failed row; a ratio above the target alone does not.
        allOk = allOk && ok;
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Child mode needs exactly the flag and three values; any other call is the parent.
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0) {
        return RunChild(argv[2], argv[3], argv[4]);
    }
    bool withLarge = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kLargeFlag) == 0) {
            withLarge = true;
        } else {
            std::fprintf(stderr, "usage: %s [%s]\n", argv[0], kLargeFlag);
            return 2;
        }
    }
    return RunParent(withLarge);
}
