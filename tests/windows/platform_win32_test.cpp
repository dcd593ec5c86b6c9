// The Windows pieces around the runs: VekConfig.ini, the work file and DBInfo.txt in a folder whose
// name the 8-bit code page cannot spell, paths carried as 8-bit text in the ANSI code page (950
// under scripts/windows-test.sh), the port-number command from a Chinese working folder, the
// program folder's default, the console's end of a wait, and what the command line does when its
// session ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_win32/port_command_sender.h"
#include "cli/console.h"
#include "protocol/file_handle.h"
#include "device/ansi_path_win32.h"
#include "maintenance/voice_listing.h"
#include "cli/console_win32.h"
#include "support/temp_dir.h"
#include "text/language_choice.h"
#include "text/system_locale.h"
#include "shell/port_command.h"
#include "platform/program_folder.h"
#include "platform/replacing_file.h"
#include "run/run_folder.h"
#include "run/run_worker.h"
#include "platform/settings.h"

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

// The voice files last sent are listed in the program folder, which is under the user's name.
TEST_P(WideFolderTest, VoiceListingIsWrittenThere)
{
    const fs::path voice = m_dir.Path() / "voice";
    ASSERT_TRUE(fs::create_directories(voice));
    std::ofstream(voice / "0001.bin", std::ios::binary) << "12345";
    std::vector<VoiceFile> files;
    ASSERT_TRUE(CheckVoiceFiles(ListVoiceFiles(voice), &files).empty());
    std::string error;
    ASSERT_TRUE(WriteVoiceListing(m_folder / L"DBInfo.txt", files, &error)) << error;
    EXPECT_EQ(ReadAll(m_folder / L"DBInfo.txt"), "0001.bin,5\r\n");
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

constexpr UINT kBig5CodePage = 950;

std::string Utf8(const std::wstring& text)
{
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

class AnsiPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::GetACP(), kBig5CodePage) << "run under the zh_TW locale (scripts/windows-test.sh)";
    }
};

// Each path goes out as Big5 and comes back as the same path; "許" ends in the byte of "\".
TEST_F(AnsiPaths, PathsInTheCodePageGoBothWays)
{
    const struct {
        const wchar_t* path;
        const char* big5;
    } cases[] = {
        {L"C:\\db.bin", "C:\\db.bin"},
        {L"Z:\\測速資料夾\\資料.bin", "Z:\\\xB4\xFA\xB3\x74\xB8\xEA\xAE\xC6\xA7\xA8\\\xB8\xEA\xAE\xC6.bin"},
        {L"C:\\許\\a.bin", "C:\\\xB3\x5C\\a.bin"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> ansi = AnsiFromPath(c.path);
        ASSERT_TRUE(ansi.has_value()) << Utf8(c.path);
        EXPECT_EQ(*ansi, c.big5);
        EXPECT_EQ(PathFromAnsi(*ansi), fs::path(c.path));
    }
}

// Kana and Hangul have no place in code page 950, and "é" only a look-alike ("e"), which would
// name another file: none of them is carried. Bytes that are no Big5 name no file.
TEST_F(AnsiPaths, WhatTheCodePageCannotCarryIsRefused)
{
    for (const wchar_t* path : {L"C:\\データ폴더\\db.bin", L"C:\\café\\db.bin"}) {
        EXPECT_FALSE(AnsiFromPath(path).has_value()) << Utf8(path);
    }
    for (const char* bytes : {"C:\\db\xA4", "C:\\\xA4\x20.bin"}) {
        EXPECT_FALSE(PathFromAnsi(bytes).has_value()) << bytes;
    }
}

class WorkingFolder : public ::testing::Test {
protected:
    void SetUp() override { m_saved = fs::current_path(); }
    void TearDown() override { fs::current_path(m_saved); }

    TempDir m_dir{"vek-send"};
    fs::path m_saved;
};

// `VekUtility --send` with a relative path from a Chinese working folder: the window has a working
// folder of its own, so the path goes absolute, in Big5 as the window reads it, never UTF-8.
TEST_F(WorkingFolder, SendMakesTheRelativePathAbsoluteInTheCodePage)
{
    ASSERT_EQ(::GetACP(), kBig5CodePage) << "run under the zh_TW locale (scripts/windows-test.sh)";
    const fs::path here = m_dir.Path() / L"測速資料夾";
    ASSERT_TRUE(fs::create_directories(here));
    fs::current_path(here);
    const fs::path expected = here / L"資料庫" / L"測速資料.bin";

    std::string error;
    const std::optional<std::string> message = PortCommandMessage(L"資料庫\\測速資料.bin,7", &error);
    ASSERT_TRUE(message.has_value()) << error;
    const std::string text = message->substr(0, message->size() - 1);
    EXPECT_EQ(message->back(), '\0');
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), ",7");
    EXPECT_EQ(PathFromAnsi(text.substr(0, text.size() - 2)), expected);
    EXPECT_EQ(text.find(Utf8(L"資料庫")), std::string::npos) << "UTF-8 bytes in the command";

    // Commas before the path stay; an absolute path goes as it is; what is no command goes as it
    // is, for the window to refuse.
    EXPECT_EQ(PortCommandMessage(L",,C:\\db.bin,7", &error), std::string(",,C:\\db.bin,7\0", 14));
    EXPECT_EQ(PortCommandMessage(L"no port number", &error), std::string("no port number\0", 15));
}

TEST_F(WorkingFolder, SendRefusesAPathTheCodePageCannotCarry)
{
    const fs::path here = m_dir.Path() / L"データ";
    ASSERT_TRUE(fs::create_directories(here));
    fs::current_path(here);
    for (const wchar_t* command : {L"db.bin,7", L"C:\\データ\\db.bin,7", L"C:\\db.bin,7ア"}) {
        std::string error;
        EXPECT_FALSE(PortCommandMessage(command, &error).has_value()) << Utf8(command);
        EXPECT_NE(error.find("code page 950"), std::string::npos) << error;
    }
}

// A window of a process that runs as administrator drops a normal program's WM_COPYDATA (User
// Interface Privilege Isolation): the sender says so instead of "did not answer". Wine has no such
// isolation, so the decision is shown on the rights a real PC reports.
TEST(SendToAnElevatedWindow, SaysTheWindowRunsAsAdministratorWhenItsRightsAreAboveOurs)
{
    const ProcessRights medium{SECURITY_MANDATORY_MEDIUM_RID, false};
    const ProcessRights high{SECURITY_MANDATORY_HIGH_RID, true};
    const ProcessRights unknown{};
    struct Case {
        DWORD sendError;
        ProcessRights window;
        ProcessRights own;
        bool elevatedText;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, unknown, medium, true},  // what SendMessageTimeout sets when UIPI drops it
        {ERROR_TIMEOUT, high, medium, true},
        {ERROR_SUCCESS, high, medium, true},
        {ERROR_TIMEOUT, ProcessRights{std::nullopt, true}, ProcessRights{std::nullopt, false}, true},
        {ERROR_TIMEOUT, medium, medium, false},  // a window that hangs
        {ERROR_TIMEOUT, high, high, false},  // both as administrator
        {ERROR_TIMEOUT, medium, high, false},  // we run above the window: nothing dropped
        {ERROR_TIMEOUT, unknown, medium, false},
    };
    for (const Case& c : cases) {
        const std::string text = WhyTheWindowDidNotAnswer(c.sendError, c.window, c.own);
        if (c.elevatedText) {
            EXPECT_EQ(text, Text(port_command_refusal::kWindowElevated)) << c.sendError;
            EXPECT_NE(text.find("runs as administrator"), std::string::npos);
        } else {
            EXPECT_EQ(text, "the window did not answer") << c.sendError;
        }
    }
    // This process's rights read the same through its id as through its own handle; a process
    // that is not there has none.
    const ProcessRights own = OwnRights();
    const ProcessRights byId = RightsOfProcess(::GetCurrentProcessId());
    EXPECT_EQ(own.integrityLevel, byId.integrityLevel);
    EXPECT_EQ(own.elevated, byId.elevated);
    EXPECT_FALSE(RightsOfProcess(0xFFFFFFF0u).integrityLevel.has_value());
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

// The user's folders as the account gives them (Local AppData, of the user shell folders), set to
// another folder for a while, as an account with that name would have it.
class UserLocalAppData {
public:
    explicit UserLocalAppData(const fs::path& folder)
    {
        m_ok = ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &m_key) == ERROR_SUCCESS;
        DWORD bytes = sizeof m_saved;
        m_hadValue = m_ok &&
            ::RegQueryValueExW(m_key, kValue, nullptr, &m_savedType, reinterpret_cast<BYTE*>(m_saved), &bytes) ==
                ERROR_SUCCESS;
        m_ok = m_ok && Set(REG_EXPAND_SZ, folder.native());
    }
    ~UserLocalAppData()
    {
        if (m_key == nullptr) {
            return;
        }
        if (m_hadValue) {
            Set(m_savedType, m_saved);
        } else {
            ::RegDeleteValueW(m_key, kValue);
        }
        ::RegCloseKey(m_key);
    }
    UserLocalAppData(const UserLocalAppData&) = delete;
    UserLocalAppData& operator=(const UserLocalAppData&) = delete;
    bool Ok() const { return m_ok; }

private:
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr wchar_t kValue[] = L"Local AppData";

    bool Set(DWORD type, const std::wstring& text)
    {
        return ::RegSetValueExW(m_key, kValue, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    HKEY m_key = nullptr;
    bool m_ok = false;
    bool m_hadValue = false;
    DWORD m_savedType = REG_EXPAND_SZ;
    wchar_t m_saved[MAX_PATH] = {};
};

// Under an account with a Chinese name the program folder's path is Chinese: the settings and the
// voice listing are written there all the same.
TEST(ProgramFolder, UnderAChineseUserName)
{
    TempDir users("vek-users");
    const fs::path localAppData = users.Path() / L"陳小明" / L"AppData" / L"Local";
    ASSERT_TRUE(fs::create_directories(localAppData));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VEK_HOME", nullptr));
    UserLocalAppData account(localAppData);
    ASSERT_TRUE(account.Ok());
    SetProgramFolder({});
    const fs::path folder = ProgramFolder();
    ASSERT_EQ(folder, localAppData / L"VekUtility");
    EXPECT_TRUE(fs::is_directory(folder));

    ASSERT_TRUE(SavePortSettings(folder, "COM7"));
    EXPECT_EQ(LoadPortNumber(folder), "COM7");
    std::string error;
    EXPECT_TRUE(WriteVoiceListing(folder / L"DBInfo.txt", {}, &error)) << error;
    EXPECT_TRUE(fs::exists(folder / L"DBInfo.txt"));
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

// The console closed, a logoff, a shutdown: the program is ended as soon as the handler (or the
// hidden window's WM_ENDSESSION) returns, so each sets the cancel flag and waits for the run to
// report that it has cleaned up, at most kSessionEndCleanUpMs. Defined last: the cancel flag stays
// set for the rest of this program.
TEST(SessionEnd, WaitsForTheRunToCleanUpWithinItsBound)
{
    using namespace std::chrono;
    // Wine's timers may fire a tick early.
    constexpr milliseconds kTimerSlack{50};
    constexpr milliseconds kStillWaiting{500};
    InstallCancelHandler();
    ASSERT_FALSE(CancelFlag());

    // Nothing reports: closing the console waits out the bound, then lets the program go.
    const auto start = steady_clock::now();
    EXPECT_TRUE(HandleConsoleEvent(CTRL_CLOSE_EVENT));
    EXPECT_GE(steady_clock::now() - start, milliseconds(kSessionEndCleanUpMs) - kTimerSlack);
    EXPECT_TRUE(CancelFlag());

    HWND window = nullptr;
    for (int i = 0; i < 100 && window == nullptr; ++i) {
        window = SessionEndWindow();
        ::Sleep(50);
    }
    ASSERT_NE(window, nullptr) << "no window to hear of a logoff or shutdown";
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE) << "the session may end";

    // A logoff through the console and a shutdown through the window wait until the run reports.
    std::atomic<bool> consoleReturned{false};
    std::atomic<bool> windowReturned{false};
    std::thread console([&] {
        HandleConsoleEvent(CTRL_LOGOFF_EVENT);
        consoleReturned = true;
    });
    std::thread session([&] {
        ::SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        windowReturned = true;
    });
    std::this_thread::sleep_for(kStillWaiting);
    EXPECT_FALSE(consoleReturned) << "returned before the run cleaned up";
    EXPECT_FALSE(windowReturned) << "returned before the run cleaned up";
    const auto reported = steady_clock::now();
    ReportCleanedUp();
    console.join();
    session.join();
    EXPECT_LT(steady_clock::now() - reported, milliseconds(kSessionEndCleanUpMs) - kStillWaiting)
        << "kept waiting after the run had cleaned up";
}

}  // namespace

namespace {

// The display language's name, read through the locale-name call, gives the language the user
// reads, as the language id itself says it.
TEST(SystemLocaleWin32, TheDisplayLanguageChoosesTheLanguage)
{
    const std::string name = SystemLocaleName();
    ASSERT_FALSE(name.empty());
    const LANGID id = ::GetUserDefaultUILanguage();
    Language expected = Language::TraditionalChinese;
    if (PRIMARYLANGID(id) == LANG_ENGLISH) {
        expected = Language::English;
    } else if (PRIMARYLANGID(id) == LANG_CHINESE &&
               (SUBLANGID(id) == SUBLANG_CHINESE_SIMPLIFIED || SUBLANGID(id) == SUBLANG_CHINESE_SINGAPORE)) {
        expected = Language::SimplifiedChinese;
    }
    EXPECT_EQ(LanguageOfLocale(name), expected) << name << " (language id " << id << ")";
}

}  // namespace
