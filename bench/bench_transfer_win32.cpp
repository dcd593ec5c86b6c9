// Sending files through a Windows COM port into an instant unit, against the pauses the transfer
// itself must make. scripts/windows-bench.sh runs it under wine with the simulated unit on a
// pseudo-terminal behind the COM port:
//   bench_transfer_win32 PORT FLASH     PORT: COM9; FLASH: the unit's flash folder (Windows path)
// Prints, per file and frame size, the wall time, the floor and their ratio, and where the time
// above the floor goes: the round trips from each write to the reader having the unit's reply, and
// the rest (sleep overshoot, the worker's wake-ups).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/transfer_cases.h"
#include "bench/transfer_floor.h"
#include "device/serial_comm.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using namespace bench;

constexpr double kTargetRatio = 1.15;
constexpr const char* kFileName = "FF02.bin";  // the unit stores it under the id its name gives

// The link's trace, time-stamped: each write of a request or frame, and the first reply after it.
class RoundTrips {
public:
    void OnTrace(const std::string& line)
    {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (line.rfind("-> ", 0) == 0) {
            m_written = now;
            m_waiting = true;
        } else if (line.rfind("<- ", 0) == 0 && line.find("$LOG") != std::string::npos && m_waiting) {
            m_trips.push_back(Ms(now - m_written));
            m_waiting = false;
        }
    }
    std::vector<double> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::sort(m_trips.begin(), m_trips.end());
        return std::move(m_trips);
    }

private:
    std::mutex m_mutex;
    Clock::time_point m_written;
    bool m_waiting = false;
    std::vector<double> m_trips;
};

struct TripSummary {
    double mean = 0, p50 = 0, p99 = 0, total = 0;
};

TripSummary Summarise(const std::vector<double>& sorted)
{
    TripSummary s;
    if (sorted.empty()) {
        return s;
    }
    for (double trip : sorted) {
        s.total += trip;
    }
    s.mean = s.total / static_cast<double>(sorted.size());
    s.p50 = sorted[sorted.size() / 2];
    s.p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    return s;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_transfer_win32 PORT FLASH-FOLDER\n");
        return 2;
    }
    const std::string port = argv[1];
    const fs::path flash = argv[2];
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / "vek_bench_transfer";
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s\n", dir.string().c_str());
        return 1;
    }

    std::printf("File transfer through %s into an instant unit\n", port.c_str());
    PrintFloorLegend();
    std::printf("a 10 ms sleep takes %.3f ms longer here (mean of %d)\n\n", MeanSleepOvershootMs(10ms), kSleepSamples);
    PrintTableHeader();
    std::fflush(stdout);

    bool allOk = true;
    std::vector<std::string> breakdown;
    for (const Case& c : kCases) {
        const std::vector<std::uint8_t> content = RandomContents(c.bytes);
        const fs::path file = dir / kFileName;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        fs::remove(flash / kFileName, ec);

        const bench::TransferShape shape = bench::ShapeOfFile(c.bytes, CSerialComm::kFileBufferSize, c.packet);
        const double floorMs = Ms(bench::TransferFloor(shape));
        CSerialComm serial;
        RoundTrips trips;
        serial.SetTrace([&trips](const std::string& line) { trips.OnTrace(line); });
        std::string verdict;
        double wallMs = 0;
        if (!serial.Open(port)) {
            verdict = "FAILED: cannot open " + port;
        } else {
            serial.SetPacketSize(c.packet);
            const auto start = Clock::now();
            const bool sent = serial.SendFile(file);
            wallMs = Ms(Clock::now() - start);
            serial.Close();
            if (!sent) {
                verdict = "FAILED: transfer failed";
            } else if (ReadAll(flash / kFileName) != content) {
                verdict = "FAILED: the unit holds different bytes";
            }
        }
        const double ratio = wallMs / floorMs;
        if (verdict.empty()) {
            verdict = ratio <= kTargetRatio ? "ok" : "above 1.15";
        }
        allOk = allOk && verdict.rfind("FAILED", 0) != 0;
        PrintRow(c, shape, wallMs, floorMs, verdict.c_str());
        std::fflush(stdout);

        const std::vector<double> sorted = trips.Take();
        const TripSummary rt = Summarise(sorted);
        const double rest =
            (wallMs - floorMs - rt.total) / static_cast<double>(std::max<std::int64_t>(1, shape.frames));
        char line[160];
        std::snprintf(line, sizeof line, "%-8s %7d %10zu %8.3f %8.3f %8.3f %9.3f", c.label, c.packet, sorted.size(),
                      rt.mean, rt.p50, rt.p99, rest);
        breakdown.push_back(line);
    }
    fs::remove_all(dir, ec);

    std::printf(
        "\nWhere the time above the floor goes: round trip = from a write to the reader having the reply;"
        " rest = (wall - floor - round trips) per frame: sleep overshoot, wake-ups, progress.\n");
    std::printf("%-8s %7s %10s %8s %8s %8s %9s\n", "file", "packet", "exchanges", "rt mean", "rt p50", "rt p99",
                "rest");
    std::printf("%-8s %7s %10s %8s %8s %8s %9s\n", "", "", "", "ms", "ms", "ms", "ms/frame");
    for (const std::string& line : breakdown) {
        std::printf("%s\n", line.c_str());
    }
    return allOk ? 0 : 1;
}
