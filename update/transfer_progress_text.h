#pragma once
#include <cstdint>
#include <string>

// "%.1f KB / %.1f KB" from 1024 bytes on, "%.1f Bytes / %.1f Bytes" below: done first, total second.
std::string FormatTransferProgress(std::int64_t done, std::int64_t total);
