#pragma once
#include <cstdint>

// XOR of data[start] .. data[end - 1]; 0 when start is not below end. Requests use it from the byte
// after "$" up to the "*"; the file transfer uses it over a whole raw data frame.
std::uint8_t CalcXorChecksum(const unsigned char* data, int start, int end);
