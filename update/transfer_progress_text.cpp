#include "update/transfer_progress_text.h"

#include <cstdio>

std::string FormatTransferProgress(std::int64_t done, std::int64_t total)
{
    // The figures go through single precision, as the unit's counts always have.
    double doneValue = static_cast<float>(done);
    double totalValue = static_cast<float>(total);
    char text[96];
    if (total >= 1024) {
        doneValue *= 0.0009765625;
        totalValue *= 0.0009765625;
        std::snprintf(text, sizeof text, "%.1f KB / %.1f KB", doneValue, totalValue);
    } else {
        std::snprintf(text, sizeof text, "%.1f Bytes / %.1f Bytes", doneValue, totalValue);
    }
    return text;
}
