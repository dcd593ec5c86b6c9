#pragma once
#include <string>

// Natural order of port names: runs of digits compare by value, everything else by character
// (ttyACM2 before ttyACM10, COM9 before COM10).
bool PortNameLess(const std::string& a, const std::string& b);
