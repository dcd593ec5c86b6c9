/*
 * Computes an XOR checksum over a byte range, returning 0 for a null buffer.
 */
#include "protocol/checksum.h"

std::uint8_t CalcXorChecksum(const unsigned char* data, int start, int end)
{
    std::uint8_t sum = 0;
    if (data == nullptr) {
        return 0;
    }
    for (int i = start; i < end; ++i) {
        sum ^= data[i];
    }
    return sum;
}
