// Sending files through a Windows COM port into an instant unit, against the pauses the transfer
// itself must make. scripts/windows-bench.sh runs it under wine with the simulated unit on a
// pseudo-terminal behind the COM port:
//   bench_transfer_win32 PORT FLASH     PORT: COM9; FLASH: the unit's flash folder (Windows path)
// Prints, per file and frame size, the wall time, the floor and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    for (const Case& c : kCases) {
        const std::vector<std::uint8_t> content = RandomContents(c.bytes);
        const fs::path file = dir / kFileName;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
        fs::remove(flash / kFileName, ec);

        const bench::TransferShape shape = bench::ShapeOfFile(c.bytes, CSerialComm::kFileBufferSize, c.packet);
        const double floorMs = Ms(bench::TransferFloor(shape));
        CSerialComm serial;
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
    }
    fs::remove_all(dir, ec);
    return allOk ? 0 : 1;
}
