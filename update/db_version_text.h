#pragma once
#include <string>

// Texts for the database the unit reports: "%d%02d%02d%04d" of year, month, day and issue, or the
// "no database" texts.
struct DbVersion {
    int year = 0;
    int month = 0;
    int day = 0;
    int number = 0;
};

constexpr const char* kNoDbInUnit = "裝置內無測速照相資料庫";
constexpr const char* kNoDb = "無測速照相資料庫";
// The issue number a unit without a database reports with a zero date.
constexpr int kEmptyDbNumber = 258;

std::string FormatDbVersion(const DbVersion& version);
// Update run: all three database files must have been listed with a value.
std::string DbVersionTextForUpdate(const DbVersion& version, bool allFilesListed);
// Query run.
std::string DbVersionTextForQuery(const DbVersion& version);
// "台灣" for the region code "TW", "中國" for anything else.
std::string RegionName(const std::string& code);
