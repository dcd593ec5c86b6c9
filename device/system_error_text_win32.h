#pragma once
#include <string>

// The system's own words for a Windows error code (GetLastError), in UTF-8 without the line end
// FormatMessage adds; "system error N" when the system has none.
std::string SystemErrorText(unsigned long code);
