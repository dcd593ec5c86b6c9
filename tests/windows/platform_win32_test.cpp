// The Windows pieces around the runs: VekConfig.ini and the work file in a folder whose name the
// 8-bit code page cannot spell, the program folder's default, and the console's end of a wait.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/console.h"
#include "support/temp_dir.h"
#include "update/program_folder.h"
#include "update/replacing_file.h"
#include "update/run_worker.h"
#include "update/settings.h"

namespace {

namespace fs = std::filesystem;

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

// A run's pauses and reply waits set the pace of a transfer: its thread runs at the highest priority
// of a normal process, and a thread of the window's (here the test's) is left as it was.
TEST(RunWorkerWin32, RunsAtTheHighestPriority)
{
    RunWorker worker;
    int runPriority = THREAD_PRIORITY_ERROR_RETURN;
    ASSERT_TRUE(worker.Start([&runPriority] { runPriority = ::GetThreadPriority(::GetCurrentThread()); }));
    worker.WaitUntilIdle();
    EXPECT_EQ(runPriority, THREAD_PRIORITY_HIGHEST);
    EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace
