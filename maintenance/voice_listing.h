#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The voice files of a folder and the listing of them the program leaves behind.

constexpr const char* kVoiceListingName = "DBInfo.txt";

// The folder's "*.bin" files (the extension in any case, as the folder search of the unit's
// original platform matches it), regular files only, ordered by name so that every upload of the
// same folder goes the same way.
std::vector<std::filesystem::path> ListVoiceFiles(const std::filesystem::path& folder);

// Writes one "%s,%d\r\n" line per file, its name and its size (the low 32 bits), to `listing`,
// replacing whatever an earlier listing left there. False with the system's text for the error
// when the file cannot be written.
bool WriteVoiceListing(const std::filesystem::path& listing, const std::vector<std::filesystem::path>& files,
                       std::string* error);
