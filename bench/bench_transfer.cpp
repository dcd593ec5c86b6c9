// Sending files into an instant unit (the in-process simulator on a pseudo-terminal) against the
// pauses the transfer itself must make. Every request and reply is time-stamped on both sides of
// the line, so that the time above the floor can be split into the round trips through the line
// and the worker's own time between a reply and its next write.
//
// Each file goes twice: through the pseudo-terminal's port as it is, and through the same port
// serialised as Windows serialises a synchronous handle (bench/serialising_port.h), where a reader
// that waited inside a read would hold up every frame's write.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/transfer_cases.h"
#include "bench/serialising_port.h"
#include "bench/transfer_floor.h"
#include "device/serial_comm.h"
#include "tools/sim/vek_simulator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using namespace bench;

// How a port carries the link's I/O.
struct PortModel {
    const char* name;
    bool serialised;
    double targetRatio;
};

// The port as it is first, then serialised: the summary compares the two.
constexpr PortModel kPortModels[] = {
    {"the pseudo-terminal's port", false, 1.3},
    {"the same port, serialised as a synchronous Windows handle", true, 1.05},
};
// The id the files are sent under, taken from their name as the upload does.
constexpr std::uint16_t kFileId = 0xFF02;

enum class Event { PcFrameWrite, PcSentenceWrite, PcReply, UnitGotInput, UnitReplied };

struct Stamp {
    Clock::time_point at;
    Event event;
};

// Time stamps from the PC's reader and worker threads and from the unit's thread, in the order
// they happened.
class Timeline {
public:
    Timeline() { m_stamps.reserve(16384); }
    void Add(Event event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back({Clock::now(), event});
    }
    std::vector<Stamp> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::move(m_stamps);
    }

private:
    std::mutex m_mutex;
    std::vector<Stamp> m_stamps;
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

struct Spread {
    double mean = 0, p50 = 0, p99 = 0, max = 0, total = 0;
};

Spread SpreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    for (double x : v) {
        s.total += x;
    }
    s.mean = s.total / static_cast<double>(v.size());
    s.p50 = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    return s;
}

// One exchange: the PC writes (a sentence or a frame), the unit has it complete, the unit's reply
// is written, the PC's reader has the reply.
struct Exchange {
    double toUnit = 0, inUnit = 0, toPc = 0;
    double RoundTrip() const { return toUnit + inUnit + toPc; }
};

// The stamps between two writes of the PC belong to the first of them. The unit stamps its reply
// only after writing it, so the PC's reader may stamp the same reply first; that exchange then
// counts the reply's way to the PC as nil.
std::vector<Exchange> ExchangesOf(const std::vector<Stamp>& stamps)
{
    // A stamp not yet seen in the current exchange holds the clock's epoch, which no stamp taken
    // while the program runs can have.
    const Clock::time_point none{};
    std::vector<Exchange> out;
    Clock::time_point write = none, got = none, replied = none, received = none;
    auto close = [&] {
        if (write != none && got != none && replied != none && received != none) {
            const Clock::time_point answered = std::min(replied, received);
            out.push_back({Ms(got - write), Ms(answered - got), Ms(received - answered)});
        }
        write = got = replied = received = none;
    };
    auto first = [&](Clock::time_point& slot, Clock::time_point at) {
        if (slot == none) {
            slot = at;
        }
    };
    for (const Stamp& s : stamps) {
        switch (s.event) {
        case Event::PcFrameWrite:
        case Event::PcSentenceWrite:
            close();
            write = s.at;
            break;
        case Event::UnitGotInput:
            first(got, s.at);
            break;
        case Event::UnitReplied:
            first(replied, s.at);
            break;
        case Event::PcReply:
            first(received, s.at);
            break;
        }
    }
    close();
    return out;
}

bool WriteRandomFile(const fs::path& path, std::int64_t bytes, std::vector<std::uint8_t>& contents)
{
    contents = RandomContents(bytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out);
}

struct Result {
    bool ok = false;
    std::string failure;
    bench::TransferShape shape;
    double wallMs = 0, floorMs = 0;
    std::vector<Exchange> exchanges;
};

std::unique_ptr<SerialPort> PortFor(const PortModel& model)
{
    if (model.serialised) {
        return std::make_unique<SerialisingPort>(CreateSerialPort());
    }
    return CreateSerialPort();
}

Result RunCase(const PortModel& model, const Case& c, const fs::path& file, const std::vector<std::uint8_t>& contents)
{
    Result r;
    r.shape = bench::ShapeOfFile(c.bytes, CSerialComm::kFileBufferSize, c.packet);
    r.floorMs = Ms(bench::TransferFloor(r.shape));

    Timeline timeline;
    vsim::VekSimulator unit;
    unit.SetTrace([&timeline](const std::string& line) {
        if (StartsWith(line, "-> ")) {
            timeline.Add(Event::UnitGotInput);
        } else if (StartsWith(line, "<- ")) {
            timeline.Add(Event::UnitReplied);
        }
    });
    std::string error;
    if (!unit.Start(&error)) {
        r.failure = "simulator: " + error;
        return r;
    }
    CSerialComm serial({}, PortFor(model));
    serial.SetTrace([&timeline](const std::string& line) {
        if (StartsWith(line, "-> frame")) {
            timeline.Add(Event::PcFrameWrite);
        } else if (StartsWith(line, "-> $PROY")) {
            timeline.Add(Event::PcSentenceWrite);
        } else if (StartsWith(line, "<- ") && line.find("$LOG999") != std::string::npos) {
            timeline.Add(Event::PcReply);
        }
    });
    if (!serial.Open(unit.SlavePath())) {
        r.failure = "cannot open " + unit.SlavePath();
        return r;
    }
    serial.SetPacketSize(c.packet);

    const auto start = Clock::now();
    const bool sent = serial.SendFile(file);
    r.wallMs = Ms(Clock::now() - start);
    serial.Close();
    unit.Stop();

    r.exchanges = ExchangesOf(timeline.Take());
    if (!sent) {
        r.failure = "transfer failed";
    } else if (unit.StoredFile(kFileId) != contents) {
        r.failure = "unit holds different bytes";
    } else if (static_cast<std::int64_t>(unit.FrameCount()) != r.shape.frames) {
        r.failure = "unit saw " + std::to_string(unit.FrameCount()) + " frames";
    } else {
        r.ok = true;
    }
    return r;
}

// The table of one port model and where its time above the floor goes; false when a case failed.
bool PrintResults(const PortModel& model, const std::vector<Result>& results)
{
    bool allOk = true;
    PrintTableHeader();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Case& c = kCases[i];
        const Result& r = results[i];
        const double ratio = r.wallMs / r.floorMs;
        char above[32];
        std::snprintf(above, sizeof above, "above %.2f", model.targetRatio);
        const std::string verdict = !r.ok ? "FAILED: " + r.failure : ratio <= model.targetRatio ? "ok" : above;
        PrintRow(c, r.shape, r.wallMs, r.floorMs, verdict.c_str());
        allOk = allOk && r.ok;
    }

    std::printf(
        "\nWhere the time above the floor goes. A round trip runs from the PC's write to its reader"
        " having the reply:\n"
        "to unit = write and line until the unit has the whole input, in unit = the unit's answer,"
        " to PC = line and reader thread.\n"
        "worker = the rest of (wall - floor): wake-up after the reply, progress, sleep overshoot;"
        " per frame.\n\n");
    std::printf("%-8s %7s %10s %8s %8s %8s %8s %9s %9s %9s %9s\n", "file", "packet", "exchanges", "rt mean", "rt p50",
                "rt p99", "rt max", "to unit", "in unit", "to PC", "worker");
    std::printf("%-8s %7s %10s %8s %8s %8s %8s %9s %9s %9s %9s\n", "", "", "", "ms", "ms", "ms", "ms", "ms avg",
                "ms avg", "ms avg", "ms/frame");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Case& c = kCases[i];
        const Result& r = results[i];
        std::vector<double> trips, toUnit, inUnit, toPc;
        for (const Exchange& e : r.exchanges) {
            trips.push_back(e.RoundTrip());
            toUnit.push_back(e.toUnit);
            inUnit.push_back(e.inUnit);
            toPc.push_back(e.toPc);
        }
        const Spread rt = SpreadOf(trips);
        const double worker =
            (r.wallMs - r.floorMs - rt.total) / static_cast<double>(std::max<std::int64_t>(1, r.shape.frames));
        std::printf("%-8s %7d %10zu %8.3f %8.3f %8.3f %8.3f %9.3f %9.3f %9.3f %9.3f\n", c.label, c.packet,
                    r.exchanges.size(), rt.mean, rt.p50, rt.p99, rt.max, SpreadOf(toUnit).mean, SpreadOf(inUnit).mean,
                    SpreadOf(toPc).mean, worker);
    }
    return allOk;
}

}  // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / ("vek_bench_transfer_" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }

    const double overshoot = MeanSleepOvershootMs(10ms);
    std::printf("File transfer into an instant unit over a pseudo-terminal\n");
    PrintFloorLegend();
    std::printf("a 10 ms sleep takes %.3f ms longer on this machine (mean of %d)\n", overshoot, kSleepSamples);
    std::fflush(stdout);

    std::vector<fs::path> files;
    std::vector<std::vector<std::uint8_t>> contents;
    for (const Case& c : kCases) {
        const fs::path file = dir / (std::to_string(c.bytes) + "-" + std::to_string(c.packet)) / "FF02.bin";
        fs::create_directories(file.parent_path(), ec);
        contents.emplace_back();
        if (ec || !WriteRandomFile(file, c.bytes, contents.back())) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            fs::remove_all(dir, ec);
            return 1;
        }
        files.push_back(file);
    }

    bool allOk = true;
    std::vector<std::vector<Result>> byModel;
    for (const PortModel& model : kPortModels) {
        std::vector<Result>& results = byModel.emplace_back();
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            std::fprintf(stderr, "sending %s in %d-byte frames through %s...\n", c.label, c.packet, model.name);
            results.push_back(RunCase(model, c, files[i], contents[i]));
        }
        std::printf("\nThrough %s (target: at most %.2f times the floor)\n", model.name, model.targetRatio);
        allOk = PrintResults(model, results) && allOk;
        std::fflush(stdout);
    }
    fs::remove_all(dir, ec);

    // What the serialisation alone costs, whatever the machine's load adds to both.
    std::printf("\nCost of serialising the port: wall time serialised / as it is\n");
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        std::printf("%-8s %7d %6.3f\n", kCases[i].label, kCases[i].packet, byModel[1][i].wallMs / byModel[0][i].wallMs);
    }
    return allOk ? 0 : 1;
}
