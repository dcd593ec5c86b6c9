#include "maintenance/voice_listing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "protocol/file_handle.h"

namespace fs = std::filesystem;

namespace {

bool HasBinExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bin";
}

}  // namespace

std::vector<fs::path> ListVoiceFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && HasBinExtension(entry.path())) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

bool WriteVoiceListing(const fs::path& listing, const std::vector<fs::path>& files, std::string* error)
{
    // Emptied first: a longer listing from before leaves no tail behind. Opened through the path's
    // own characters (wide on Windows): the program folder may be under a user name that 8-bit
    // text does not spell as the file system does.
    const FilePtr out(OpenFile(listing, true));
    if (!out) {
        *error = std::strerror(errno);
        return false;
    }
    for (const fs::path& file : files) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        const auto low32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(ec ? 0 : size));
        std::fprintf(out.get(), "%s,%d\r\n", file.filename().string().c_str(), static_cast<int>(low32));
    }
    if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}
