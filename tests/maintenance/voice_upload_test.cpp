// The voice upload against the simulated unit: the files of a folder in their order with the
// listing, counts and bars, a file the unit keeps refusing, and the folders that send nothing.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "text/catalogue.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;

class VoiceUploadTest : public UnitFixture {
protected:
    // Creates the folder on every call, which does nothing once it exists, so any test may call it
    // first.
    fs::path Folder()
    {
        const fs::path folder = m_dir / "voice";
        fs::create_directories(folder);
        return folder;
    }

    // Byte i is i * 7 plus the name's length, kept to its low eight bits; for "0001.bin" the bytes
    // start 8, 15, 22. The bytes are returned so a test can compare them with what the unit
    // stored.
    Bytes AddFile(const std::string& name, std::size_t size)
    {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + name.size());
        }
        WriteBytes(Folder() / name, bytes);
        return bytes;
    }

    fs::path Listing() { return m_dir / "program" / "DBInfo.txt"; }

    std::string ListingText()
    {
        const Bytes bytes = ReadBytes(Listing());
        return std::string(bytes.begin(), bytes.end());
    }

    // Each upload gets a fresh context over the fixture's link, views, sheet and cancel flag.
    RunOutcome Upload(const fs::path& folder)
    {
        VoiceRunContext ctx = VoiceContext();
        return RunVoiceUpload(ctx, Port(), folder);
    }
};

TEST_F(VoiceUploadTest, ThreeFilesGoInNameOrderWithTheirListingCountsAndBars)
{
    StartUnit();
    // Upper-case extensions count, as the folder search matched them; other files and folders not.
    const Bytes first = AddFile("0001.bin", 10);
    const Bytes second = AddFile("0002.BIN", 9000);  // more than one 8192-byte frame
    // The id comes from the name read as hex, so this file is id 0x00A0.
    const Bytes third = AddFile("00A0.bin", 3);
    // A wrong extension and a folder named like a voice file are both left out, so three files are
    // sent.
    AddFile("notes.txt", 5);
    fs::create_directories(Folder() / "old.bin");
    // An earlier, longer listing leaves nothing behind.
    std::ofstream(Listing()) << std::string(200, 'x');

    const RunOutcome outcome = Upload(Folder());

    EXPECT_EQ(outcome.result, RunResult::Done);
    EXPECT_EQ(m_sim->FilesReceived(), (std::vector<std::uint16_t>{0x0001, 0x0002, 0x00A0}));
    EXPECT_EQ(m_sim->StoredFile(0x0001), first);
    EXPECT_EQ(m_sim->StoredFile(0x0002), second);
    EXPECT_EQ(m_sim->StoredFile(0x00A0), third);
    // One line per file, name, comma and size, ending in CR LF; the 200 characters written before
    // are gone entirely.
    EXPECT_EQ(ListingText(), "0001.bin,10\r\n0002.BIN,9000\r\n00A0.bin,3\r\n");
    // The largest frame being exactly 8192 bytes shows the 9000-byte file was split rather than
    // sent whole.
    std::size_t largest = 0;
    for (const auto& frame : m_sim->Frames()) {
        largest = std::max(largest, frame.size);
    }
    EXPECT_EQ(largest, 8192u);

    const std::vector<std::string> log = m_voiceView.Log();
    const std::vector<std::string> expected = {"0001.bin　上傳中",
                                               "0 / 3",
                                               "0001.bin　上傳完成",
                                               "0002.BIN　上傳中",
                                               "1 / 3",
                                               "0002.BIN　上傳完成",
                                               "00A0.bin　上傳中",
                                               "2 / 3",
                                               "00A0.bin　上傳完成",
                                               "3 / 3",
                                               "message:語音檔上傳完成|VekUtility",
                                               "unlock"};
    // The lock and the wait dialog's entries are filtered out; everything else must match exactly
    // and in order: for each file its status, the count before it and its finished status, then
    // the final count, the message and the unlock.
    std::vector<std::string> shown;
    for (const std::string& entry : log) {
        if (entry != "lock" && entry.rfind("wait-", 0) != 0) {
            shown.push_back(entry);
        }
    }
    EXPECT_EQ(shown, expected);
    // Starts at 0, then the integer percent of files done: 1 of 3 gives 33, 2 of 3 gives 66, 3 of
    // 3 gives 100.
    EXPECT_EQ(m_voiceView.Bar(VoiceCtl::FilesProgress), (std::vector<int>{0, 33, 66, 100}));
    // The transfer's progress reached the end of each file on the file bar.
    const std::vector<int> fileBar = FileBar();
    EXPECT_EQ(std::count(fileBar.begin(), fileBar.end(), 100), 3 * 2) << "each frame's and each file's end";
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

struct RefusalCase {
    int refusedFrames;  // two per attempt: each frame is tried twice
    RunResult result;
};

// With two refusals per attempt, four refused frames spend two attempts and the third succeeds;
// six spend all three and the run stops at that file.
TEST_F(VoiceUploadTest, EachFileHasThreeAttemptsAndAFileNeverTakenEndsTheRun)
{
    const RefusalCase cases[] = {
        {4, RunResult::Done},
        {6, RunResult::VoiceFileFailed},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.refusedFrames);
        // StartUnit gives a new unit and link per case, but the folder and the views carry over,
        // hence the messages counted before the run.
        StartUnit();
        AddFile("0001.bin", 10);
        const Bytes second = AddFile("0002.bin", 10);
        const Bytes third = AddFile("0003.bin", 10);
        m_sim->Faults().RefuseFileFrames(0x0002, c.refusedFrames);
        const std::size_t messagesBefore = m_voiceView.Messages().size();
        const RunOutcome outcome = Upload(Folder());
        const std::vector<std::string> messages = m_voiceView.Messages();

        EXPECT_EQ(outcome.result, c.result);
        const bool done = c.result == RunResult::Done;
        EXPECT_EQ(m_sim->StoredFile(0x0002) == second, done);
        EXPECT_EQ(m_sim->StoredFile(0x0003) == third, done);
        std::size_t starts = 0;
        // A request starting "$PROY999,0,2," is a transfer start, type 0, for file id 2; exactly
        // three are sent in both cases.
        for (const std::string& request : Requests(999)) {
            starts += request.rfind("$PROY999,0,2,", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(starts, 3u);
        EXPECT_EQ(ListingText(), done ? "0001.bin,10\r\n0002.bin,10\r\n0003.bin,10\r\n" : "0001.bin,10\r\n")
            << "the files the unit took";
        if (c.result == RunResult::VoiceFileFailed) {
            EXPECT_EQ(outcome.piece, "0002.bin");
            // Only the messages of this case, past the count taken before the run.
            EXPECT_EQ(
                std::vector<std::string>(messages.begin() + static_cast<long>(messagesBefore), messages.end()),
                std::vector<std::string>{" " + (Folder() / "0002.bin").string() + " 上傳失敗，請格式化後重新上傳"});
            for (const std::string& request : Requests(999)) {
                EXPECT_NE(request.rfind("$PROY999,0,3,", 0), 0u) << "the file after it is not tried";
            }
            EXPECT_FALSE(m_sim->StoredFile(0x0003).has_value());
        }
        EXPECT_FALSE(m_link->IsOpen());
        EXPECT_FALSE(m_sheet.busy);
    }
}

TEST_F(VoiceUploadTest, NoFolderAndAFolderWithoutVoiceFilesSendNothing)
{
    StartUnit();
    // A listing that both runs must leave as it is.
    std::ofstream(Listing()) << "0001.bin,10\r\n";
    AddFile("readme.txt", 4);

    // An empty path counts as no folder chosen.
    EXPECT_EQ(Upload({}).result, RunResult::NoVoiceFolder);
    EXPECT_EQ(m_voiceView.Messages(), std::vector<std::string>{Text(TextId::NoVoiceFolder)});
    EXPECT_EQ(ListingText(), "0001.bin,10\r\n") << "nothing listed without a folder";

    EXPECT_EQ(Upload(Folder()).result, RunResult::NoVoiceFiles);
    EXPECT_EQ(m_voiceView.Messages(),
              (std::vector<std::string>{Text(TextId::NoVoiceFolder), Text(TextId::NoVoiceFiles)}));
    EXPECT_EQ(ListingText(), "0001.bin,10\r\n") << "nothing reached the unit: the last listing stays";
    // The count covers both runs, as they share one unit.
    EXPECT_EQ(m_sim->RequestCount(), 0u);
    EXPECT_FALSE(m_sheet.busy);
}

struct RefusedFolderCase {
    const char* name;
    std::vector<std::string> files;  // every one 10 bytes
    std::vector<std::pair<std::string, std::string>> refused;  // name, why
};

// Every name the unit cannot take is found before the first file goes: no file of the folder is
// sent, not even the good ones before the bad, the link is not even opened, and the message names
// each file with its reason.
TEST_F(VoiceUploadTest, NamesTheUnitCannotTakeAreRefusedBeforeAnythingIsSent)
{
    // 4 + 42 + 4 gives a name of 50 characters.
    const std::string fiftyCharacters = "0002" + std::string(42, '_') + ".bin";
    // The test expects the refused files in byte order of their names, the first being the
    // outcome's piece; in the duplicate case the later name is refused and the earlier one named.
    // "0.bin" and an id above FFFF are refused like names with no id, while FFFF passes.
    const RefusedFolderCase cases[] = {
        {"names without a file id",
         {"0001.bin", "測速照相.bin", "語音 一.bin", "hello world.bin", "0.bin"},
         {{"0.bin", Text(TextId::VoiceNameNoId)},
          {"hello world.bin", Text(TextId::VoiceNameNoId)},
          {"測速照相.bin", Text(TextId::VoiceNameNoId)},
          {"語音 一.bin", Text(TextId::VoiceNameNoId)}}},
        {"two names, one id", {"01.bin", "1.bin"}, {{"1.bin", "與 01.bin 的檔案編號相同"}}},
        {"an id above FFFF", {"FFFF.bin", "10000.bin"}, {{"10000.bin", Text(TextId::VoiceNameNoId)}}},
        {"a name longer than the transfer takes",
         {"0001.bin", fiftyCharacters},
         {{fiftyCharacters, Text(TextId::VoiceNameTooLong)}}},
        {"a name the listing's code page cannot carry",
         {"0003☃.bin"},
         {{"0003☃.bin", Text(TextId::VoiceNameNotInCodePage)}}},
    };
    for (const RefusedFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartUnit();
        // The folder is emptied so each case sees only its own files.
        fs::remove_all(Folder());
        for (const std::string& name : c.files) {
            AddFile(name, 10);
        }
        // A listing that must survive: nothing is written when the folder is refused.
        std::ofstream(Listing(), std::ios::binary) << "00FF.bin,3\r\n";
        const std::size_t messagesBefore = m_voiceView.Messages().size();

        const RunOutcome outcome = Upload(Folder());

        EXPECT_EQ(outcome.result, RunResult::VoiceFilesRefused);
        EXPECT_EQ(outcome.piece, c.refused.front().first);
        // The message is the refusal text, then for each file a new line with the name, a
        // full-width colon and the reason.
        std::string expected = Text(TextId::VoiceFilesRefused);
        for (const auto& [name, why] : c.refused) {
            expected += "\n" + name + "：" + why;
        }
        const std::vector<std::string> messages = m_voiceView.Messages();
        ASSERT_EQ(messages.size(), messagesBefore + 1);
        EXPECT_EQ(messages.back(), expected);
        EXPECT_EQ(m_sim->RequestCount(), 0u) << "the unit hears nothing";
        EXPECT_EQ(ListingText(), "00FF.bin,3\r\n");
        EXPECT_FALSE(m_sheet.busy);
    }
}

// 0x80000000 bytes is 2^31; the file is refused before any request, together with the small good
// one.
TEST_F(VoiceUploadTest, AFileTooLargeForATransferIsRefusedBeforeAnythingIsSent)
{
    StartUnit();
    AddFile("0001.bin", 10);
    const fs::path big = Folder() / "0002.bin";
    std::ofstream(big, std::ios::binary).put('x');
    fs::resize_file(big, std::uintmax_t{0x80000000});  // sparse: nothing is written

    const RunOutcome outcome = Upload(Folder());

    EXPECT_EQ(outcome.result, RunResult::VoiceFilesRefused);
    EXPECT_EQ(m_voiceView.Messages().back(),
              std::string(Text(TextId::VoiceFilesRefused)) + "\n0002.bin：" + Text(TextId::VoiceFileTooLarge));
    EXPECT_EQ(m_sim->RequestCount(), 0u);
}

// A file that is gone or cannot be read when its turn comes is this computer's fault, not the
// unit's: it is named with the reason, nothing of it is sent, and no format is advised.
TEST_F(VoiceUploadTest, AFileThatVanishesIsNamedAndNothingOfItIsSent)
{
    StartUnit();
    AddFile("0001.bin", 10);
    AddFile("0002.bin", 10);
    AddFile("0003.bin", 10);
    const fs::path second = Folder() / "0002.bin";
    // m_onProgress runs on each progress report, so the first report, during the first file,
    // deletes the second before its turn; the error code keeps later calls from throwing once it
    // is gone.
    m_onProgress = [second] {
        std::error_code ec;
        fs::remove(second, ec);
    };

    const RunOutcome outcome = Upload(Folder());

    EXPECT_EQ(outcome.result, RunResult::VoiceFileUnreadable);
    EXPECT_EQ(outcome.piece, "0002.bin");
    // The only message names the path and the system's text for a missing file.
    EXPECT_EQ(m_voiceView.Messages(),
              std::vector<std::string>{" " + second.string() + " 讀取失敗：" + std::strerror(ENOENT)});
    for (const std::string& request : Requests(999)) {
        EXPECT_EQ(request.rfind("$PROY999,0,2,", 0), std::string::npos) << "no start for the vanished file";
        EXPECT_EQ(request.rfind("$PROY999,0,3,", 0), std::string::npos) << "the files after it are not tried";
    }
    EXPECT_EQ(ListingText(), "0001.bin,10\r\n") << "the file the unit took";
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_FALSE(m_sheet.busy);
}

// A kernel file that refuses to be read: regular, with a size, and every read fails.
std::optional<fs::path> UnreadableFile()
{
    // Looks through each device's power folder in sysfs for an autosuspend file that opens but
    // fails a one-byte read while still reporting itself as a regular file. The error code keeps a
    // missing /sys/devices from throwing: the loop then does nothing and no file is found.
    std::error_code ec;
    for (const fs::directory_entry& device : fs::directory_iterator("/sys/devices", ec)) {
        const fs::path candidate = device.path() / "power" / "autosuspend_delay_ms";
        std::ifstream in(candidate, std::ios::binary);
        char c = 0;
        if (in && !in.read(&c, 1) && fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

TEST_F(VoiceUploadTest, AReadErrorShowsTheSystemsWordsAndNamesTheFile)
{
    const std::optional<fs::path> unreadable = UnreadableFile();
    // Where no such file exists the test is skipped, not failed.
    if (!unreadable) {
        GTEST_SKIP() << "no sysfs file that fails to read here";
    }
    StartUnit();
    // The link makes the run read through the folder's 0001.bin into the failing file.
    fs::create_symlink(*unreadable, Folder() / "0001.bin");

    const RunOutcome outcome = Upload(Folder());

    EXPECT_EQ(outcome.result, RunResult::VoiceFileUnreadable);
    // The test expects EIO's text in both messages.
    const std::string systemText = std::strerror(EIO);
    // The transfer's own box first, in the system's words, then the run's message.
    EXPECT_TRUE(m_voiceView.Logged("message:" + systemText + "|Error"));
    EXPECT_EQ(
        m_voiceView.Messages(),
        (std::vector<std::string>{systemText, " " + (Folder() / "0001.bin").string() + " 讀取失敗：" + systemText}));
    // No transfer request at all: an empty file is not sent.
    EXPECT_EQ(m_sim->RequestCount(999), 0u) << "nothing empty reaches the unit";
}

TEST_F(VoiceUploadTest, AListingThatCannotBeWrittenIsNamedAndTheUploadStillCounts)
{
    StartUnit();
    AddFile("0001.bin", 10);
    // A folder at the listing's path makes its write fail with EISDIR, while the upload itself
    // still succeeds.
    fs::create_directories(Listing());  // a folder where the file should go

    const RunOutcome outcome = Upload(Folder());

    EXPECT_EQ(outcome.result, RunResult::Done);
    EXPECT_EQ(m_sim->FilesReceived(), std::vector<std::uint16_t>{0x0001});
    EXPECT_TRUE(m_voiceView.Logged("message:" + Listing().string() + " 無法寫入：" + std::strerror(EISDIR) + "|Error"));
    // The done message still comes last, after the listing's error box.
    EXPECT_EQ(m_voiceView.Messages().back(), Text(TextId::VoiceDone));
}

// Integer part of done / total in percent: 512 of 1000 gives 51, 8192 of 9000 gives 91; a total of
// 0 gives 0 instead of dividing by zero, and totals at the 32-bit limit still reach 100.
TEST(FileProgressPercent, IntegerPartOfThePercentage)
{
    EXPECT_EQ(FileProgressPercent(512, 1000), 51);
    EXPECT_EQ(FileProgressPercent(8192, 9000), 91);
    EXPECT_EQ(FileProgressPercent(9000, 9000), 100);
    EXPECT_EQ(FileProgressPercent(0, 0), 0);
    EXPECT_EQ(FileProgressPercent(std::int64_t{0x7FFFFFFF}, std::int64_t{0x7FFFFFFF}), 100);
}

}  // namespace
