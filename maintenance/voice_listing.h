#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The voice files of a folder, the check that the unit can take each of them under its name, and
// the listing of the files the unit took that the program leaves behind.

constexpr const char* kVoiceListingName = "DBInfo.txt";

// The folder's "*.bin" files (the extension in any case, as the folder search of the unit's
// original platform matches it), regular files only, ordered by name so that every upload of the
// same folder goes the same way.
std::vector<std::filesystem::path> ListVoiceFiles(const std::filesystem::path& folder);

// A voice file with the id its name gives and its size.
struct VoiceFile {
    std::filesystem::path path;
    std::string name;  // UTF-8, as the pages show it
    int id = 0;
    std::int64_t size = 0;
};

// A voice file the unit cannot take, and why (the page's text).
struct RefusedVoiceFile {
    std::string name;
    std::string why;
};

// Checks every file before any is sent: its name must give a file id from 1 to FFFF that no other
// file's name gives, be at most 49 characters long and fit the listing's code page, and the file
// must be no larger than a transfer can carry. `accepted` receives the files when none is refused.
std::vector<RefusedVoiceFile> CheckVoiceFiles(const std::vector<std::filesystem::path>& files,
                                              std::vector<VoiceFile>* accepted);

// The message that names the refused files.
std::string RefusedVoiceFilesText(const std::vector<RefusedVoiceFile>& refused);

// Writes one "%s,%lld\r\n" line per file, its name in the unit's code page and its size, to
// `listing`, replacing whatever an earlier listing left there. False with the system's text for the
// error when the file cannot be written.
bool WriteVoiceListing(const std::filesystem::path& listing, const std::vector<VoiceFile>& files, std::string* error);
