#include "protocol/index_file.h"
#include "protocol/file_handle.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kKeptOffset = 8;  // the part of each entry the unit keeps
constexpr std::size_t kKeptSize = 8;
constexpr std::size_t kTrailerSize = 4;
constexpr std::size_t kEntriesPerChunk = 32768;  // 512 KiB of FF01.bin per read

bool WriteAll(std::FILE* f, const unsigned char* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

// Reads the entries and writes the kept halves; the FF01.bin length fixes how many there are.
bool CopyKeptHalves(std::FILE* in, std::FILE* out)
{
    // The length decides k, including its trailer: an FF01.bin of L bytes has ceil((L - 4) / 16)
    // entries, the last of which may overlap the trailer or be cut short.
    if (std::fseek(in, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(in);
    if (end < 0 || std::fseek(in, 0, SEEK_SET) != 0)
        return false;
    const std::uint64_t length = static_cast<std::uint64_t>(end);
    const std::uint64_t entryCount = length > kTrailerSize ? (length - kTrailerSize + kEntrySize - 1) / kEntrySize : 0;
    // Buffers no larger than the index needs: most are far smaller than a chunk.
    const auto perChunk = static_cast<std::size_t>(std::min<std::uint64_t>(entryCount, kEntriesPerChunk));
    std::vector<unsigned char> entries(perChunk * kEntrySize);
    std::vector<unsigned char> kept(perChunk * kKeptSize);

    for (std::uint64_t done = 0; done < entryCount;) {
        const std::size_t batch =
            static_cast<std::size_t>(std::min<std::uint64_t>(entryCount - done, kEntriesPerChunk));
        const std::size_t want = batch * kEntrySize;
        const std::size_t got = std::fread(entries.data(), 1, want, in);
        if (got < want) {
            if (std::ferror(in))
                return false;
            std::memset(entries.data() + got, 0, want - got);
        }
        for (std::size_t i = 0; i < batch; ++i)
            std::memcpy(kept.data() + i * kKeptSize, entries.data() + i * kEntrySize + kKeptOffset, kKeptSize);
        if (!WriteAll(out, kept.data(), batch * kKeptSize))
            return false;
        done += batch;
    }

    const unsigned char trailer[kTrailerSize] = {};
    return WriteAll(out, trailer, kTrailerSize);
}

}  // namespace

bool BuildIndexFile(const std::filesystem::path& ff01, const std::filesystem::path& indexOut, FileOpenMode creation,
                    IndexFileFailure* failure)
{
    // Right after the call that failed, before anything else can change errno.
    const auto fail = [failure](const fs::path& file, std::error_code error = {}) {
        if (failure != nullptr) {
            *failure = {file, error ? error : std::error_code(errno, std::generic_category())};
        }
        return false;
    };
    std::error_code ec;
    if (fs::equivalent(ff01, indexOut, ec))
        return fail(indexOut, std::make_error_code(std::errc::file_exists));  // would destroy its own source

    FilePtr in(OpenFile(ff01, FileOpenMode::Read, &ec));
    if (!in)
        return fail(ff01, ec);
    std::FILE* out = OpenFile(indexOut, creation, &ec);
    if (!out)
        return fail(indexOut, ec);

    const bool bCopied = CopyKeptHalves(in.get(), out);
    // A read error shows on the input, anything else is the output's.
    const bool bReadFailed = std::ferror(in.get()) != 0;
    const int copyErrno = errno;
    const bool bClosed = std::fclose(out) == 0;
    if (bCopied && bClosed)
        return true;
    const int systemError = bCopied ? errno : copyErrno;
    fs::remove(indexOut, ec);
    return fail(bReadFailed ? ff01 : indexOut, std::error_code(systemError, std::generic_category()));
}
