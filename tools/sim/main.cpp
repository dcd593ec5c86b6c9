// vek-sim: a simulated unit on a pseudo-terminal, for trying the program without hardware.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "protocol/device_setting_wire.h"
#include "tools/fake_sysfs/fake_sysfs.h"
#include "tools/sim/sim_sentence.h"
#include "tools/sim/vek_simulator.h"

namespace {

namespace fs = std::filesystem;
using vsim::SimConfig;
using vsim::SimFileEntry;
using vsim::VekSimulator;

// The product string the unit's USB device reports; port discovery looks for its beginning.
constexpr const char* kUsbProduct = "AT32UC3A3 Vek-500";
// How often the main thread looks whether the line was cut while it waits for a signal.
constexpr std::chrono::milliseconds kSignalPoll{100};

// getline keeps empty parts between separators but adds none for a trailing one: "a,,b" gives
// three parts, "a," gives one, "" gives none.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// Accepts one to four hex digits in either case, so the result is at most 0xFFFF and fits a
// uint16; "ff00" gives 65280, while "" or "+1" give nullopt.
std::optional<long long> ParseHex(const std::string& text)
{
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        // Letters a–f and A–F map to 10–15 through toupper; any other character gives -1 and
        // rejects the text.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : std::isxdigit(static_cast<unsigned char>(c))            ? (std::toupper(c) - 'A' + 10)
                                                                      : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// "FF00:1,FF01:2,FF02:3": hex file ids with their listing values.
std::optional<std::vector<SimFileEntry>> ParseFiles(const std::string& text)
{
    // An empty item, as in "FF00:1,,FF01:2", splits into no parts and rejects the whole list.
    std::vector<SimFileEntry> files;
    for (const std::string& item : Split(text, ',')) {
        const auto parts = Split(item, ':');
        if (parts.size() != 2) {
            return std::nullopt;
        }
        const auto id = ParseHex(parts[0]);
        const auto value = vsim::ParseDecimal(parts[1]);
        if (!id || !value) {
            return std::nullopt;
        }
        files.push_back({static_cast<std::uint16_t>(*id), static_cast<int>(*value)});
    }
    return files;
}

// "A:B" or "A" with B defaulting; both positive.
std::optional<std::pair<int, int>> ParsePair(const std::string& text, int defaultSecond)
{
    // A trailing colon, as in "4:", splits into one part, so the default second value applies.
    const auto parts = Split(text, ':');
    if (parts.empty() || parts.size() > 2) {
        return std::nullopt;
    }
    const auto first = vsim::ParseDecimal(parts[0]);
    const auto second = parts.size() == 2 ? vsim::ParseDecimal(parts[1]) : std::optional<long long>(defaultSecond);
    // Both values must be at least 1, e.g. "3:0" is rejected.
    if (!first || !second || *first < 1 || *second < 1) {
        return std::nullopt;
    }
    return std::pair<int, int>(static_cast<int>(*first), static_cast<int>(*second));
}

bool ParseDate(const std::string& text, SimConfig& config)
{
    int year = 0;
    int month = 0;
    int day = 0;
    char tail = 0;
    // sscanf returns 3 only when the text ends right after the day; any trailing character makes
    // it 4 and rejects the text. Single digits are accepted, and month or day 0 pass the checks.
    // The year is not range-checked here.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) != 3 || month < 0 || month > 12 ||
        day < 0 || day > 31) {
        return false;
    }
    config.dbYear = year;
    config.dbMonth = month;
    config.dbDay = day;
    return true;
}

// "C,R,H,M,F,S,U,A,L,K": every setting in wire order (critical alert, road alert, alarm hour and
// minute, function type, speed compensation, UTC offset in half-hours, AM mode, AM limit, camera
// limit), any values, so that a unit can report what no write would set.
bool ParseParams(const std::string& text, SimConfig& config)
{
    const auto parts = Split(text, ',');
    // The count must equal the number of wire settings exactly, ten as the help text lists them.
    if (parts.size() != SettingWires().size()) {
        return false;
    }
    // Fields are parsed into a copy, so one bad field leaves config.params as it was.
    vsim::SimParams params = config.params;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char tail = 0;
        // The pointer to member writes the i-th wire setting; text such as "5x" makes sscanf
        // return 2 and rejects the whole list.
        if (std::sscanf(parts[i].c_str(), "%d%c", &(params.*SettingWires()[i].value), &tail) != 1) {
            return false;
        }
    }
    config.params = params;
    return true;
}

// A symlink at `link` to `target`, replacing whatever link or file is there.
bool PlaceLink(const fs::path& link, const std::string& target)
{
    std::error_code ec;
    // Only create_symlink's result is checked: it overwrites ec, so a failed remove of a missing
    // link does not count.
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    if (ec) {
        std::fprintf(stderr, "vek-sim: cannot make %s: %s\n", link.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// Removes the link only while it still leads to our pseudo-terminal.
void RemoveLink(const fs::path& link, const std::string& target)
{
    std::error_code ec;
    // A link that now leads elsewhere, or a plain file put in its place, is left alone.
    if (fs::read_symlink(link, ec) == fs::path(target) && !ec) {
        fs::remove(link, ec);
    }
}

// These hold the raw option text that Run parses. A stallAfter of -1 means the stall is off, and a
// disconnectAfterFrames of 0 means the cut is off.
struct Options {
    SimConfig config;
    std::string files;
    std::string dbDate;
    std::string params;
    int delayMs = 0;
    int formatDelayMs = 0;
    std::vector<std::string> refuseFrames;
    std::vector<std::string> drops;
    bool refuseLink = false;
    int stallAfter = -1;
    int disconnectAfterFrames = 0;
    bool refuseDelete = false;
    bool refuseParams = false;
    bool formatNeverAnswers = false;
    std::vector<std::string> refuseFileStarts;
    std::vector<std::string> refuseFileFrames;
    std::string link;
    std::string sysfsRoot;
    std::string devDir;
    std::string name;
    bool verbose = false;
};

// "ID[:times]": a hex file id and how many times in a row, 1 when left out.
std::optional<std::pair<std::uint16_t, int>> ParseFileFault(const std::string& text)
{
    const auto parts = Split(text, ':');
    if (parts.empty() || parts.size() > 2) {
        return std::nullopt;
    }
    const auto id = ParseHex(parts[0]);
    const auto times = parts.size() == 2 ? vsim::ParseDecimal(parts[1]) : std::optional<long long>(1);
    // times must lie in 1..INT32_MAX so that the int cast keeps its value.
    if (!id || !times || *times < 1 || *times > INT32_MAX) {
        return std::nullopt;
    }
    return std::pair<std::uint16_t, int>(static_cast<std::uint16_t>(*id), static_cast<int>(*times));
}

// Stops at the first bad entry and prints which option it was. The flags are applied only after
// every list parsed, and the stall and cut are set only when given.
bool ApplyFaults(const Options& options, vsim::SimFaults& faults)
{
    for (const std::string& text : options.refuseFrames) {
        const auto pair = ParsePair(text, 1);
        if (!pair) {
            std::fprintf(stderr, "vek-sim: --refuse-frame wants K[:times], got %s\n", text.c_str());
            return false;
        }
        faults.RefuseFrame(pair->first, pair->second);
    }
    for (const std::string& text : options.drops) {
        const auto pair = ParsePair(text, 1);
        // Unlike --refuse-frame, --drop needs an explicit colon, so "3" is rejected rather than
        // taken as 3:1.
        if (!pair || text.find(':') == std::string::npos) {
            std::fprintf(stderr, "vek-sim: --drop wants CMD:N, got %s\n", text.c_str());
            return false;
        }
        faults.DropReply(pair->first, pair->second);
    }
    for (const std::string& text : options.refuseFileStarts) {
        const auto fault = ParseFileFault(text);
        if (!fault) {
            std::fprintf(stderr, "vek-sim: --refuse-file-start wants ID[:times] with a hex id, got %s\n", text.c_str());
            return false;
        }
        faults.RefuseFileStart(fault->first, fault->second);
    }
    for (const std::string& text : options.refuseFileFrames) {
        const auto fault = ParseFileFault(text);
        if (!fault) {
            std::fprintf(stderr, "vek-sim: --refuse-file-frames wants ID[:times] with a hex id, got %s\n",
                         text.c_str());
            return false;
        }
        faults.RefuseFileFrames(fault->first, fault->second);
    }
    faults.SetRefuseLink(options.refuseLink);
    faults.SetRefuseDelete(options.refuseDelete);
    faults.SetRefuseParams(options.refuseParams);
    faults.SetFormatNeverAnswers(options.formatNeverAnswers);
    if (options.stallAfter >= 0) {
        faults.StallAfterRequests(options.stallAfter);
    }
    if (options.disconnectAfterFrames > 0) {
        faults.DisconnectAfterFrames(options.disconnectAfterFrames);
    }
    return true;
}

// Everything placed in the file system for the PC side to find, taken away again on exit.
class Placement {
public:
    // Keeps a reference to Options, so the Options must outlive the Placement; in Run both live in
    // the same scope and the Options outlast it.
    Placement(const Options& options, std::string slave) : m_options(options), m_slave(std::move(slave)) {}
    ~Placement() { Remove(); }

    // Each step sets its flag only after it succeeds. When a later step fails, the earlier ones
    // stay until Remove or the destructor undoes them.
    bool Place()
    {
        if (!m_options.link.empty()) {
            if (!PlaceLink(m_options.link, m_slave))
                return false;
            m_linked = true;
        }
        if (!m_options.devDir.empty()) {
            std::error_code ec;
            fs::create_directories(m_options.devDir, ec);
            if (!PlaceLink(fs::path(m_options.devDir) / m_options.name, m_slave))
                return false;
            m_devLinked = true;
        }
        if (!m_options.sysfsRoot.empty()) {
            if (!fakesys::AddUsbTty(m_options.sysfsRoot, m_options.name, kUsbProduct)) {
                std::fprintf(stderr, "vek-sim: cannot register %s under %s (already there?)\n", m_options.name.c_str(),
                             m_options.sysfsRoot.c_str());
                return false;
            }
            m_registered = true;
        }
        return true;
    }

    // Undoes the steps in reverse order. Each flag is cleared, so the destructor's call after an
    // explicit Remove does nothing.
    void Remove()
    {
        if (m_registered) {
            fakesys::RemoveTty(m_options.sysfsRoot, m_options.name);
            m_registered = false;
        }
        if (m_devLinked) {
            RemoveLink(fs::path(m_options.devDir) / m_options.name, m_slave);
            m_devLinked = false;
        }
        if (m_linked) {
            RemoveLink(m_options.link, m_slave);
            m_linked = false;
        }
    }

private:
    const Options& m_options;
    std::string m_slave;
    bool m_linked = false;
    bool m_devLinked = false;
    bool m_registered = false;
};

void TraceWithTime(const std::string& line)
{
    // The static start is set on the first call, so the times count from the first traced line.
    static const auto start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[%10.3f] %s\n", elapsed, line.c_str());
}

// Returns 2 for bad option text, 1 when the simulator or its placement cannot start, and 0 after a
// signal or a cut line.
int Run(Options& options)
{
    if (!options.files.empty()) {
        const auto files = ParseFiles(options.files);
        if (!files) {
            std::fprintf(stderr, "vek-sim: --files wants ID:VALUE,... with hex ids, got %s\n", options.files.c_str());
            return 2;
        }
        options.config.files = *files;
    }
    if (!options.dbDate.empty() && !ParseDate(options.dbDate, options.config)) {
        std::fprintf(stderr, "vek-sim: --db-date wants YYYY-MM-DD, got %s\n", options.dbDate.c_str());
        return 2;
    }
    if (!options.params.empty() && !ParseParams(options.params, options.config)) {
        std::fprintf(stderr, "vek-sim: --params wants ten whole numbers C,R,H,M,F,S,U,A,L,K, got %s\n",
                     options.params.c_str());
        return 2;
    }
    // Both the sysfs entry and the dev-dir link are named by --name.
    if ((!options.sysfsRoot.empty() || !options.devDir.empty()) && options.name.empty()) {
        std::fprintf(stderr, "vek-sim: --sysfs-root and --dev-dir need --name (e.g. ttyACM7)\n");
        return 2;
    }
    options.config.replyDelay = std::chrono::milliseconds(options.delayMs);
    options.config.formatDelay = std::chrono::milliseconds(options.formatDelayMs);

    // Signals are taken by this thread alone, through sigtimedwait; the unit's thread inherits
    // the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    VekSimulator sim(options.config);
    // Faults are set before Start, so they hold from the first request.
    if (!ApplyFaults(options, sim.Faults())) {
        return 2;
    }
    if (options.verbose) {
        sim.SetTrace(TraceWithTime);
    }
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "vek-sim: %s\n", error.c_str());
        return 1;
    }
    // Placement needs SlavePath, which is read only after Start succeeded.
    Placement placement(options, sim.SlavePath());
    if (!placement.Place()) {
        return 1;
    }
    // The path is printed only after every link exists; endl flushes, so a process reading the
    // output can open it at once.
    std::cout << sim.SlavePath() << std::endl;

    // kSignalPoll (100 ms) becomes {0, 100000000}; tv_nsec stays valid only while the interval is
    // under a second.
    const timespec interval{0, static_cast<long>(std::chrono::nanoseconds(kSignalPoll).count())};
    // sigtimedwait returns a signal number on SIGINT, SIGTERM or SIGHUP and a negative value on
    // timeout, so each timeout checks whether the line was cut.
    while (sigtimedwait(&signals, nullptr, &interval) < 0) {
        if (sim.Disconnected()) {
            std::fprintf(stderr, "vek-sim: the line was cut; the unit is gone\n");
            break;
        }
    }
    // Remove runs here before Stop; the Placement destructor then finds nothing left to undo.
    placement.Remove();
    sim.Stop();
    return 0;
}

}  // namespace

// CLI11_PARSE returns from main on --help or on bad options, before Run.
int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Simulated unit on a pseudo-terminal; prints the path to open and answers until stopped."};
    SimConfig& c = options.config;
    // capture_default_str shows the SimConfig's current values as defaults in the help text.
    app.add_option("--main-fw", c.mainFirmware, "main processor firmware version")->capture_default_str();
    app.add_option("--second-fw", c.secondFirmware, "second processor firmware version")->capture_default_str();
    app.add_option("--device-id", c.deviceId, "device identification code, as the unit's bytes")->capture_default_str();
    app.add_option("--params", options.params,
                   "settings C,R,H,M,F,S,U,A,L,K: critical alert, road alert, alarm hour, alarm minute, function "
                   "type, speed compensation, UTC offset in half-hours, AM mode, AM limit, camera limit");
    app.add_option("--region", c.region, "database region code")->capture_default_str();
    app.add_option("--db-issue", c.dbIssue, "database issue number")->capture_default_str();
    app.add_option("--db-date", options.dbDate, "database date YYYY-MM-DD");
    app.add_option("--poi", c.poiCount, "number of the user's POI points")->capture_default_str();
    // The link state is what the unit reports until the PC asks to link.
    app.add_option("--link-state", c.linkState, "link state before the PC asks to link")->capture_default_str();
    app.add_flag("--legacy", c.legacy, "answer in the old reply forms");
    app.add_option("--files", options.files, "file table, e.g. FF00:1,FF01:2,FF02:3");
    // The delay is in milliseconds and is turned into config.replyDelay in Run.
    app.add_option("--delay-ms", options.delayMs, "pause before every reply")->check(CLI::NonNegativeNumber);
    app.add_option("--format-delay-ms", options.formatDelayMs, "time the flash format takes")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--flash", c.flashDir, "folder that receives the files sent to the unit");
    // A repeatable option: each occurrence is one K[:times] entry, parsed in ApplyFaults.
    app.add_option("--refuse-frame", options.refuseFrames, "status 2 for data frame K (1-based), times in a row");
    app.add_option("--drop", options.drops, "leave out the N-th reply to command CMD (CMD:N)");
    app.add_flag("--refuse-link", options.refuseLink, "never answer the link request");
    // The check runs only on a given value, so -1 stays and the stall stays off when the option is
    // left out.
    app.add_option("--stall-after", options.stallAfter, "answer N requests, then nothing")
        ->check(CLI::NonNegativeNumber);
    // PositiveNumber matches ApplyFaults, which ignores 0.
    app.add_option("--disconnect-after-frames", options.disconnectAfterFrames, "cut the line after N data frames")
        ->check(CLI::PositiveNumber);
    app.add_flag("--refuse-delete", options.refuseDelete, "answer every delete with nothing deleted");
    app.add_flag("--refuse-params", options.refuseParams, "never answer a parameter write; the old parameters stay");
    app.add_option("--refuse-file-start", options.refuseFileStarts,
                   "answer the start of file ID (hex) as not accepted, times in a row (ID[:times])");
    app.add_option("--refuse-file-frames", options.refuseFileFrames,
                   "status 2 for the next data frames of file ID (hex), times of them (ID[:times])");
    app.add_flag("--format-never-answers", options.formatNeverAnswers,
                 "erase the flash on a format but never answer it");
    app.add_option("--link", options.link, "symlink to the pseudo-terminal (replaced, removed on exit)");
    app.add_option("--sysfs-root", options.sysfsRoot, "register the port in this fake sysfs tree");
    app.add_option("--dev-dir", options.devDir, "make DIR/NAME a link to the pseudo-terminal");
    app.add_option("--name", options.name, "port name for --sysfs-root and --dev-dir, e.g. ttyACM7");
    app.add_flag("--verbose", options.verbose, "log requests and replies on stderr");
    CLI11_PARSE(app, argc, argv);
    // Option values are checked only for range here; Run parses the rest and reports each error.
    return Run(options);
}
