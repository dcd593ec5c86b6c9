// `vekutil update --all` of a given database into one instant unit and into four at once: the wall
// time of each and their ratio. The runs of several units go on side by side on the PC, so four
// should take little longer than one; the ratio shows how much the PC side holds them up.
//
// The units are simulated in this process, each on a pseudo-terminal of its own and registered in
// a fake sysfs tree as ttyACM7 and up, so that vekutil finds them by discovery as it finds units
// on USB. vekutil itself runs as a child process, as a user starts it.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tools/fake_sysfs/fake_sysfs.h"
#include "tools/mkdb/synthetic_db.h"
#include "tools/sim/vek_simulator.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTargetRatio = 1.2;
constexpr int kManyUnits = 4;
constexpr int kFirstPortNumber = 7;
// What discovery looks for at the start of the unit's USB product string.
constexpr const char* kUsbProduct = "AT32UC3A3 Vek-500";
// A vekutil that has not finished by then is stuck; the 10 MB run of four takes about half a
// minute.
constexpr unsigned kChildTimeLimitSeconds = 10 * 60;

// The shape of the synthetic databases: an index grid of this size, records filling the rest.
constexpr std::uint16_t kGridRows = 32;
constexpr std::uint16_t kGridColumns = 32;

struct Case {
    const char* label;
    std::uint64_t bytes;
};

constexpr Case kCases[] = {
    {"1.1 MB", 1'126'400},
    {"10 MB", 10ull * 1024 * 1024},
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Units registered in a fake sysfs tree and a device folder, taken away again when it goes.
class Units {
public:
    explicit Units(const fs::path& dir) : m_sys(dir / "sys"), m_dev(dir / "dev") {}
    ~Units()
    {
        for (std::size_t i = 0; i < m_units.size(); ++i) {
            m_units[i]->Stop();
            fakesys::RemoveTty(m_sys, m_names[i]);
            std::error_code ec;
            fs::remove(m_dev / m_names[i], ec);
        }
    }

    bool Start(int count, std::string* error)
    {
        std::error_code ec;
        fs::create_directories(m_dev, ec);
        for (int i = 0; i < count; ++i) {
            const std::string name = "ttyACM" + std::to_string(kFirstPortNumber + i);
            vsim::SimConfig config;  // a current firmware: 11264-byte frames, Index.bin, region asked
            config.linkState = 1;
            config.files = {{0xFF00, 11}, {0xFF01, 12}, {0xFF02, 13}};
            config.deviceId = "VK5A00" + std::to_string(100 + i);
            auto unit = std::make_unique<vsim::VekSimulator>(config);
            if (!unit->Start(error)) {
                return false;
            }
            fs::create_symlink(unit->SlavePath(), m_dev / name, ec);
            if (ec || !fakesys::AddUsbTty(m_sys, name, kUsbProduct)) {
                *error = "cannot register " + name;
                unit->Stop();
                return false;
            }
            m_units.push_back(std::move(unit));
            m_names.push_back(name);
        }
        return true;
    }

    bool AllHoldTheDatabase() const
    {
        for (const auto& unit : m_units) {
            if (!unit->StoredFile(0xFF00) || !unit->StoredFile(0xFF01) || !unit->StoredFile(0xFF02)) {
                return false;
            }
        }
        return true;
    }

    const fs::path& Sys() const { return m_sys; }
    const fs::path& Dev() const { return m_dev; }

private:
    fs::path m_sys;
    fs::path m_dev;
    std::vector<std::unique_ptr<vsim::VekSimulator>> m_units;
    std::vector<std::string> m_names;
};

struct Run {
    bool ok = false;
    double wallSeconds = 0;
    std::string failure;
};

// Runs `vekutil --work-dir W update --all --file DB` against the units and times it from start to
// end; its output goes to files in dir.
Run RunVekutil(const std::string& vekutil, const fs::path& dir, const fs::path& db, const Units& units)
{
    Run run;
    const fs::path program = dir / "program";
    std::error_code ec;
    fs::create_directories(program, ec);
    const std::string outPath = (dir / "vekutil.out").string();
    const std::string errPath = (dir / "vekutil.err").string();

    // Everything the child needs is made before the fork: after forking a threaded process only
    // async-signal-safe calls may be made up to the exec.
    std::vector<std::string> strings = {vekutil, "--work-dir", program.string(), "update",
                                        "--all", "--file",     db.string()};
    std::vector<char*> args;
    for (std::string& s : strings) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> envStrings = {"VEK_SYSFS_ROOT=" + units.Sys().string(),
                                           "VEK_DEV_DIR=" + units.Dev().string()};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "VEK_SYSFS_ROOT=", 15) != 0 && std::strncmp(*e, "VEK_DEV_DIR=", 12) != 0) {
            envStrings.emplace_back(*e);
        }
    }
    std::vector<char*> env;
    for (std::string& s : envStrings) {
        env.push_back(s.data());
    }
    env.push_back(nullptr);

    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0 || err < 0) {
        run.failure = "cannot open the output files";
        for (int fd : {in, out, err}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return run;
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::alarm(kChildTimeLimitSeconds);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid < 0) {
        run.failure = "cannot start vekutil";
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.wallSeconds = Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.failure = WIFEXITED(status) ? "vekutil exit code " + std::to_string(WEXITSTATUS(status))
                                        : "vekutil ended by signal " + std::to_string(WTERMSIG(status));
        if (std::FILE* log = std::fopen(errPath.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, log) != nullptr) {
                std::fprintf(stderr, "  vekutil: %s", line);
            }
            std::fclose(log);
        }
        return run;
    }
    if (!units.AllHoldTheDatabase()) {
        run.failure = "a unit lacks a piece";
        return run;
    }
    run.ok = true;
    return run;
}

Run UpdateUnits(const std::string& vekutil, const fs::path& dir, const fs::path& db, int count)
{
    const fs::path runDir = dir / ("units" + std::to_string(count));
    std::error_code ec;
    fs::create_directories(runDir, ec);
    Units units(runDir);
    std::string error;
    if (!units.Start(count, &error)) {
        Run run;
        run.failure = "simulator: " + error;
        return run;
    }
    return RunVekutil(vekutil, runDir, db, units);
}

struct Row {
    const Case* c = nullptr;
    std::uint64_t dbBytes = 0;
    Run one;
    Run many;
    std::string failure;
};

Row RunCase(const std::string& vekutil, const Case& c, const fs::path& dir)
{
    Row row;
    row.c = &c;
    const fs::path caseDir = dir / c.label;
    std::error_code ec;
    fs::create_directories(caseDir, ec);
    const fs::path db = caseDir / "TW_DB.bin";
    SyntheticDbOptions options;
    options.g1 = kGridRows;
    options.g2 = kGridColumns;
    options.records = SyntheticRecordsForSize(c.bytes, kGridRows, kGridColumns, 0);
    if (ec || !WriteSyntheticDb(db, options)) {
        row.failure = "cannot write the database";
        return row;
    }
    row.dbBytes = fs::file_size(db, ec);
    std::fprintf(stderr, "%s: one unit...\n", c.label);
    row.one = UpdateUnits(vekutil, caseDir, db, 1);
    std::fprintf(stderr, "%s: %d units at once...\n", c.label, kManyUnits);
    row.many = UpdateUnits(vekutil, caseDir, db, kManyUnits);
    if (!row.one.ok) {
        row.failure = "one unit: " + row.one.failure;
    } else if (!row.many.ok) {
        row.failure = std::to_string(kManyUnits) + " units: " + row.many.failure;
    }
    fs::remove_all(caseDir, ec);
    return row;
}

// vekutil beside this program's folder in the build tree (bench/ and cli/ side by side).
std::string DefaultVekutil()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path().parent_path() / "cli" / "vekutil").string();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string vekutil = DefaultVekutil();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vekutil") == 0 && i + 1 < argc) {
            vekutil = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--vekutil PATH]\n", argv[0]);
            return 2;
        }
    }
    if (vekutil.empty() || ::access(vekutil.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "no vekutil at %s: build the vekutil target or pass --vekutil PATH\n", vekutil.c_str());
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("vek_bench_update_all_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }

    std::printf("vekutil update --all of a given database: one instant unit, then %d at once\n", kManyUnits);
    std::printf(
        "units: simulated in this process on pseudo-terminals, found by discovery in a fake sysfs tree;"
        " firmware 1.4.0.2 (11264-byte frames, Index.bin), linked, FF00/FF01/FF02 listed\n");
    std::printf("wall = from starting vekutil to its exit; ratio = %d units / 1 unit (aim: at most %.1f)\n\n",
                kManyUnits, kTargetRatio);
    std::fflush(stdout);

    std::vector<Row> rows;
    for (const Case& c : kCases) {
        rows.push_back(RunCase(vekutil, c, dir));
    }
    fs::remove_all(dir, ec);

    bool allOk = true;
    const std::string manyHeading = std::to_string(kManyUnits) + " units s";
    std::printf("%-7s %11s %12s %12s %6s  %s\n", "db", "bytes", "1 unit s", manyHeading.c_str(), "ratio", "");
    for (const Row& row : rows) {
        const bool ok = row.failure.empty();
        const double ratio = ok && row.one.wallSeconds > 0 ? row.many.wallSeconds / row.one.wallSeconds : 0;
        std::printf("%-7s %11llu %12.3f %12.3f %6.3f  %s\n", row.c->label, static_cast<unsigned long long>(row.dbBytes),
                    row.one.wallSeconds, row.many.wallSeconds, ratio,
                    !ok                         ? ("FAILED: " + row.failure).c_str()
                        : ratio <= kTargetRatio ? "ok"
                                                : "above the aim");
        allOk = allOk && ok;
    }
    return allOk ? 0 : 1;
}
