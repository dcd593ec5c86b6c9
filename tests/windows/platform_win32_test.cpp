// The Windows pieces around the runs: VekConfig.ini and the work file in a folder whose name the
// 8-bit code page cannot spell, the program folder's default, and the console's end of a wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "cli/console.h"
#include "protocol/file_handle.h"
#include "support/temp_dir.h"
#include "update/program_folder.h"
#include "update/replacing_file.h"
#include "update/run_folder.h"
#include "update/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Traditional Chinese, which code page 950 holds, and Japanese kana and Hangul, which it does not.
const wchar_t kChineseFolder[] = L"測速資料夾";
const wchar_t kNoCodePageFolder[] = L"データ폴더";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WideFolderTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override
    {
        m_folder = m_dir.Path() / GetParam();
        ASSERT_TRUE(fs::create_directories(m_folder));
    }

    TempDir m_dir{"vek-wide"};
    fs::path m_folder;
};

TEST_P(WideFolderTest, SettingsAreWrittenAndReadThere)
{
    ASSERT_TRUE(SavePortSettings(m_folder, "COM7"));
    EXPECT_TRUE(fs::exists(m_folder / L"VekConfig.ini"));
    EXPECT_EQ(LoadPortNumber(m_folder), "COM7");

    // Keys and comments of others stay; the update server's keys are read from the same file.
    std::ofstream(m_folder / L"VekConfig.ini", std::ios::app) << "; kept\n[Update]\nHost=localhost:8443\n";
    ASSERT_TRUE(SavePortSettings(m_folder, "COM9"));
    const std::string text = ReadAll(m_folder / L"VekConfig.ini");
    EXPECT_NE(text.find("; kept"), std::string::npos) << text;
    EXPECT_EQ(LoadUpdateServerSettings(m_folder).host, "localhost:8443");
    EXPECT_EQ(LoadPortNumber(m_folder), "COM9");
}

TEST_P(WideFolderTest, WorkFileReplacesTheOlderOneOnlyWhenCommitted)
{
    const fs::path target = m_folder / L"ULDB.bin";
    std::ofstream(target, std::ios::binary) << "older";
    {
        ReplacingFile file(target);
        ASSERT_EQ(file.Create(), 0);
        ASSERT_EQ(file.Write("abandoned", 9), 0);
        EXPECT_TRUE(fs::exists(file.PartPath()));
    }
    EXPECT_EQ(ReadAll(target), "older");
    EXPECT_FALSE(fs::exists(target.native() + L".part"));

    ReplacingFile file(target);
    ASSERT_EQ(file.Create(), 0);
    ASSERT_EQ(file.Write("newer", 5), 0);
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(ReadAll(target), "newer");
    EXPECT_FALSE(fs::exists(file.PartPath()));
}

INSTANTIATE_TEST_SUITE_P(Folders, WideFolderTest, ::testing::Values(kChineseFolder, kNoCodePageFolder),
                         [](const auto& info) { return info.index == 0 ? "Chinese" : "OutsideTheCodePage"; });

TEST(ReplacingFileWin32, ErrorsNameTheSystemsReason)
{
    TempDir dir;
    ReplacingFile file(dir / "missing" / "ULDB.bin");
    const int error = file.Create();
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(ReplacingFile::ErrorText(error).empty());
    EXPECT_EQ(ReplacingFile::ErrorText(error).find('\n'), std::string::npos);
}

// A virus scanner or sync agent looking at a fresh file: it holds the file open without sharing
// it for `hold`, from another thread, then lets go.
class HeldFile {
public:
    HeldFile(const fs::path& path, std::chrono::milliseconds hold)
        : m_handle(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << ::GetLastError();
        m_release = std::thread([this, hold] {
            std::this_thread::sleep_for(hold);
            ::CloseHandle(m_handle);
        });
    }
    ~HeldFile() { m_release.join(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    HANDLE m_handle;
    std::thread m_release;
};

TEST(SharingViolations, AFileHeldForAMomentIsWaitedFor)
{
    TempDir dir("vek-held");
    const fs::path target = dir / "ULDB.bin";
    std::ofstream(target, std::ios::binary) << "older";
    std::ofstream(fs::path(target.native() + L".part"), std::ios::binary) << "stale part";
    {
        SCOPED_TRACE("the download's part file replaced and renamed over the held database");
        ReplacingFile file(target);
        {
            HeldFile scanner(file.PartPath(), 500ms);
            ASSERT_EQ(file.Create(), 0);
        }
        ASSERT_EQ(file.Write("newer", 5), 0);
        HeldFile scanner(target, 500ms);
        ASSERT_EQ(file.Commit(), 0);
    }
    EXPECT_EQ(ReadAll(target), "newer");
    {
        SCOPED_TRACE("a piece read while held");
        HeldFile scanner(target, 500ms);
        std::error_code error;
        FilePtr file(OpenFile(target, FileOpenMode::Read, &error));
        EXPECT_TRUE(file) << error.message();
    }
    {
        SCOPED_TRACE("the run's folder removed while a piece in it is held");
        std::error_code error;
        RunFolder folder = RunFolder::Create(dir.Path(), error);
        ASSERT_FALSE(folder.Empty()) << error.message();
        const fs::path path = folder.Path();
        FilePtr piece(OpenFile(path / L"FF00.bin", FileOpenMode::CreateNew, &error));
        ASSERT_TRUE(piece) << error.message();
        piece.reset();
        HeldFile scanner(path / L"FF00.bin", 500ms);
        folder.Remove();
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST(SharingViolations, AFileHeldTooLongFailsNamingTheReason)
{
    TempDir dir("vek-held");
    const fs::path target = dir / "FF02.bin";
    std::ofstream(target, std::ios::binary) << "piece";
    HeldFile scanner(target, 4000ms);
    const auto start = std::chrono::steady_clock::now();
    std::error_code error;
    FilePtr file(OpenFile(target, FileOpenMode::Read, &error));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(file);
    EXPECT_EQ(error.value(), ERROR_SHARING_VIOLATION) << error.message();
    EXPECT_FALSE(error.message().empty());
    EXPECT_GE(waited, 1500ms) << "tried again for a while first";
}

TEST(OpenFileWin32, ReadingTakesFilesOnADiskOnly)
{
    TempDir dir("vek-open");
    std::error_code error;
    EXPECT_FALSE(FilePtr(OpenFile(dir.Path(), FileOpenMode::Read, &error)));
    EXPECT_EQ(error, MakeError(NotRegularFile::Folder));
    EXPECT_FALSE(FilePtr(OpenFile(L"NUL", FileOpenMode::Read, &error)));
    EXPECT_EQ(error, MakeError(NotRegularFile::Device)) << error.message();
    EXPECT_FALSE(FilePtr(OpenFile(dir / "missing.bin", FileOpenMode::Read, &error)));
    EXPECT_EQ(error.value(), ERROR_FILE_NOT_FOUND);

    std::ofstream(dir / "FF00.bin") << "user's";
    EXPECT_FALSE(FilePtr(OpenFile(dir / "FF00.bin", FileOpenMode::CreateNew, &error)));
    EXPECT_EQ(ReadAll(dir / "FF00.bin"), "user's");
}

// VEK_HOME wins; without it the user's local application data, never the program's own folder.
TEST(ProgramFolder, HomeVariableElseLocalAppData)
{
    const std::wstring home = std::wstring(L"C:\\") + kChineseFolder;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VEK_HOME", home.c_str()));
    EXPECT_EQ(DefaultProgramFolder(), fs::path(home));

    ASSERT_TRUE(::SetEnvironmentVariableW(L"VEK_HOME", nullptr));
    wchar_t localAppData[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH), 0u);
    EXPECT_EQ(DefaultProgramFolder(), fs::path(localAppData) / L"VekUtility");
}

// Standard input replaced by a pipe, as when the program runs under another one.
class PipedInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = ::GetStdHandle(STD_INPUT_HANDLE);
        ASSERT_TRUE(::CreatePipe(&m_read, &m_write, nullptr, 0));
        ASSERT_TRUE(::SetStdHandle(STD_INPUT_HANDLE, m_read));
    }
    void TearDown() override
    {
        ::SetStdHandle(STD_INPUT_HANDLE, m_saved);
        ::CloseHandle(m_read);
        CloseWriteEnd();
    }

    bool Send(const char* bytes, DWORD size)
    {
        DWORD written = 0;
        return ::WriteFile(m_write, bytes, size, &written, nullptr) && written == size;
    }
    void CloseWriteEnd()
    {
        if (m_write != nullptr) {
            ::CloseHandle(m_write);
            m_write = nullptr;
        }
    }

    HANDLE m_saved = nullptr;
    HANDLE m_read = nullptr;
    HANDLE m_write = nullptr;
};

TEST_F(PipedInput, OnlyEscOrTheEndOfInputEndTheWait)
{
    EXPECT_FALSE(UserEndedWait()) << "nothing typed: the wait goes on";
    ASSERT_TRUE(Send("y\n", 2));
    EXPECT_FALSE(UserEndedWait());
    EXPECT_FALSE(UserEndedWait());
    ASSERT_TRUE(Send("\x1b", 1));
    EXPECT_TRUE(UserEndedWait());
    CloseWriteEnd();
    EXPECT_TRUE(UserEndedWait());
}

}  // namespace
