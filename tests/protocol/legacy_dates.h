#pragma once
#include <ostream>
#include <string>

// Database dates that main firmware "1.0.0.3" sends as four raw bytes (year big-endian, month,
// day), chosen for the bytes that mean something to a sentence reader: a day of 13 is a CR, a
// month or day of 10 a LF. The last rows are no calendar dates, only bytes a sentence must carry
// as data all the same: "$", "*", "," and whole line ends.
struct LegacyDate {
    const char* name;
    int year;
    int month;
    int day;
};

inline constexpr LegacyDate kLegacyDates[] = {
    {"2023-10-13", 2023, 10, 13},  // LF, CR
    {"2024-11-13", 2024, 11, 13},  // CR
    {"2024-10-10", 2024, 10, 10},  // LF, LF
    {"2023-12-01", 2023, 12, 1},  // nothing special
    {"dollar-star-comma-cr", 0x242A, 0x2C, 0x0D},
    {"crlf-crlf", 0x0D0A, 0x0D, 0x0A},
    {"star-dollar-lf-star", 0x2A24, 0x0A, 0x2A},
};

inline void PrintTo(const LegacyDate& date, std::ostream* out)
{
    *out << date.name;
}

// The four raw bytes of the date.
inline std::string LegacyDateBytes(const LegacyDate& date)
{
    return std::string{static_cast<char>(date.year >> 8), static_cast<char>(date.year & 0xFF),
                       static_cast<char>(date.month), static_cast<char>(date.day)};
}

// The reply body "$LOG108,1,4,<issue>," and the raw date, without checksum and line end.
inline std::string LegacyDateReplyBody(const LegacyDate& date, int issue)
{
    return "$LOG108,1,4," + std::to_string(issue) + "," + LegacyDateBytes(date);
}
