/*
 * Finds a folder's voice files, checks all of them before an upload, formats the refusal message
 * and writes the listing of uploaded files. ListVoiceFiles gives the sorted candidates.
 * CheckVoiceFiles turns them into VoiceFile entries, handing them over only when none is refused.
 * WriteVoiceListing records the accepted names in the unit's code page together with their sizes.
 */
#include "maintenance/voice_listing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "device/serial_comm.h"
#include "device/transfer_file_id.h"
#include "device/unit_text.h"
#include "text/catalogue.h"
#include "protocol/file_handle.h"

#include "protocol/file_handle.h"

namespace fs = std::filesystem;

namespace {

// Lowercases byte by byte with std::tolower, so ".BIN" and ".Bin" both match.
bool HasBinExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bin";
}

// The char8_t bytes are copied unchanged into a std::string, which keeps them as UTF-8 text.
std::string Utf8Name(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// Sized for a format with one %s: the text replaces those two characters, so the buffer has room
// to spare.
std::string WithText(const char* format, const std::string& text)
{
    std::vector<char> buffer(std::strlen(format) + text.size() + 1);
    std::snprintf(buffer.data(), buffer.size(), format, text.c_str());
    return buffer.data();
}

}  // namespace

std::vector<fs::path> ListVoiceFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop sees no entries. An entry whose type
    // cannot be read is skipped, because is_regular_file then returns false.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && HasBinExtension(entry.path())) {
            files.push_back(entry.path());
        }
    }
    // Sorted by the UTF-8 bytes of each file name, independent of the order the directory lists
    // them.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().u8string() < b.filename().u8string(); });
    return files;
}

std::vector<RefusedVoiceFile> CheckVoiceFiles(const std::vector<fs::path>& files, std::vector<VoiceFile>* accepted)
{
    std::vector<RefusedVoiceFile> refused;
    std::vector<VoiceFile> checked;
    std::map<int, std::string> nameOfId;
    for (const fs::path& path : files) {
        VoiceFile file;
        file.path = path;
        file.name = Utf8Name(path);
        const FileIdFromName id = ReadTransferFileId(path);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        // A size that cannot be read counts as 0, and a size beyond INT64_MAX is clamped.
        file.size = ec ? 0 : static_cast<std::int64_t>(std::min<std::uintmax_t>(size, INT64_MAX));
        // Only the first reason is recorded for each file, in the order of these checks.
        if (id.problem == FileIdProblem::NameTooLong) {
            refused.push_back({file.name, Text(TextId::VoiceNameTooLong)});
        } else if (id.problem == FileIdProblem::NoValidId) {
            refused.push_back({file.name, Text(TextId::VoiceNameNoId)});
        } else if (const auto first = nameOfId.find(id.id); first != nameOfId.end()) {
            refused.push_back({file.name, WithText(Text(TextId::VoiceNameSameId), first->second)});
        } else if (!EncodeUnitText(file.name)) {
            refused.push_back({file.name, Text(TextId::VoiceNameNotInCodePage)});
        } else if (file.size > CSerialComm::kMaxFileSize) {
            refused.push_back({file.name, Text(TextId::VoiceFileTooLarge)});
        }
        // The id is recorded even when the file is refused for its code page or size, so a later
        // duplicate still names it.
        if (id.problem == FileIdProblem::None) {
            nameOfId.emplace(id.id, file.name);
            file.id = id.id;
        }
        checked.push_back(std::move(file));
    }
    // All or nothing: accepted is left untouched when any file is refused.
    if (refused.empty()) {
        *accepted = std::move(checked);
    }
    return refused;
}

std::string RefusedVoiceFilesText(const std::vector<RefusedVoiceFile>& refused)
{
    std::string text = Text(TextId::VoiceFilesRefused);
    for (const RefusedVoiceFile& file : refused) {
        // Sized as the format plus both texts plus the NUL, enough for the two %s it fills.
        std::vector<char> line(std::strlen(Text(TextId::VoiceRefusedLine)) + file.name.size() + file.why.size() + 1);
        std::snprintf(line.data(), line.size(), Text(TextId::VoiceRefusedLine), file.name.c_str(), file.why.c_str());
        text += "\n";
        text += line.data();
    }
    return text;
}

bool WriteVoiceListing(const fs::path& listing, const std::vector<VoiceFile>& files, std::string* error)
{
    // Written whole, then closed: a longer listing from before leaves no tail behind. Opened
    // through the path's own characters (wide on Windows): the program folder may be under a user
    // name that 8-bit text does not spell as the file system does.
    FilePtr out(OpenFile(listing, true));
    if (!out) {
        *error = std::strerror(errno);
        return false;
    }
    for (const VoiceFile& file : files) {
        // The check before the upload made sure that every name fits the code page.
        const std::string name = EncodeUnitText(file.name).value_or(std::string());
        // Sizes are written as signed long long, with CRLF line ends; a name that fails to encode
        // would be written as empty.
        std::fprintf(out.get(), "%s,%lld\r\n", name.c_str(), static_cast<long long>(file.size));
    }
    // fflush and ferror catch write errors that fprintf does not report, and errno is saved before
    // fclose can change it.
    const bool written = std::fflush(out.get()) == 0 && std::ferror(out.get()) == 0;
    const int flushError = errno;
    // release() hands the FILE to fclose so FilePtr does not close it again; fclose runs even when
    // writing failed.
    if (std::fclose(out.release()) != 0 || !written) {
        *error = std::strerror(written ? errno : flushError);
        return false;
    }
    return true;
}
