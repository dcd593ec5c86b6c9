// Opening files: reading takes regular files only and never blocks; a new file is never created
// over a name that is there, a link included.
#include "protocol/file_handle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/fifo_unblocker.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(OpenFile, ReadingRefusesWhatIsNoRegularFileAtOnce)
{
    TempDir temp("vek-open-file");
    const fs::path fifo = temp / "pipe";
    // The FIFO has no writer, so a blocking open for reading would wait on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = temp / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf keeps the path within sun_path and always terminates it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding leaves a socket file at socketPath for the socket case below.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        fs::path path;
        NotRegularFile kind;
    };
    const Case cases[] = {
        {"named pipe without a writer", fifo, NotRegularFile::NamedPipe},
        {"character device", "/dev/null", NotRegularFile::Device},
        {"folder", temp.Path(), NotRegularFile::Folder},
        {"socket", socketPath, NotRegularFile::Socket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FifoUnblocker unblocker(fifo, 3000ms);
        const auto start = std::chrono::steady_clock::now();
        std::error_code error;
        FilePtr file(OpenFile(c.path, FileOpenMode::Read, &error));
        unblocker.Done();
        // The one-second limit is well under the unblocker's 3000 ms, so an open that waited is
        // reported as a failure instead of passing late.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_FALSE(file);
        // Each kind has its own error through MakeError, so the test checks the reason for the
        // refusal, not just the refusal.
        EXPECT_EQ(error, MakeError(c.kind)) << error.message();
    }
    ::close(listener);

    std::error_code error;
    // A missing path gives the standard no-such-file error, and opening it for reading creates
    // nothing.
    EXPECT_FALSE(FilePtr(OpenFile(temp / "missing", FileOpenMode::Read, &error)));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(temp / "missing"));
}

TEST(OpenFile, ANewFileIsNeverMadeOverANameThatIsThere)
{
    TempDir temp("vek-open-file");
    WriteBytes(temp / "users.bin", {1, 2, 3});
    fs::create_symlink(temp / "users.bin", temp / "link.bin");
    fs::create_symlink(temp / "elsewhere.bin", temp / "dangling.bin");

    // A regular file, a link to it, and a link whose target does not exist: CreateNew must refuse
    // all three.
    for (const char* name : {"users.bin", "link.bin", "dangling.bin"}) {
        SCOPED_TRACE(name);
        std::error_code error;
        EXPECT_FALSE(FilePtr(OpenFile(temp / name, FileOpenMode::CreateNew, &error)));
        EXPECT_TRUE(error);
    }
    // The existing file keeps its three bytes, and the dangling link's target was not created
    // through the link.
    EXPECT_EQ(ReadBytes(temp / "users.bin"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(temp / "elsewhere.bin")) << "a dangling link is not followed";

    FilePtr made(OpenFile(temp / "new.bin", FileOpenMode::CreateNew));
    ASSERT_TRUE(made);
    EXPECT_EQ(std::fputs("piece", made.get()), 1);
    // Closing the stream flushes the five bytes of "piece" to disk before the size is read.
    made.reset();
    EXPECT_EQ(ReadBytes(temp / "new.bin").size(), 5u);

    // Replacing, as the pieces command does, still truncates.
    FilePtr replaced(OpenFile(temp / "new.bin", FileOpenMode::Replace));
    ASSERT_TRUE(replaced);
    replaced.reset();
    // Replace opens the existing file and cuts it to 0 bytes.
    EXPECT_EQ(ReadBytes(temp / "new.bin").size(), 0u);
}

}  // namespace
