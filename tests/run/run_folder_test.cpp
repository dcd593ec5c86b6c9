// The run's own folder: fresh for every run, the user's alone, gone afterwards with what it held.
#include "run/run_folder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Two folders made in the same parent must differ; each is a real directory directly inside it,
// named with the "run-" prefix. On POSIX it must also be owner-only.
TEST(RunFolder, EveryRunGetsAFreshFolderOfItsOwn)
{
    TempDir temp("vek-run-folder");
    const fs::path parent = temp.Path() / "program";  // made on first use
    std::error_code error;
    RunFolder first = RunFolder::Create(parent, error);
    ASSERT_FALSE(first.Empty()) << error.message();
    RunFolder second = RunFolder::Create(parent, error);
    ASSERT_FALSE(second.Empty()) << error.message();

    EXPECT_NE(first.Path(), second.Path());
    for (const RunFolder* folder : {&first, &second}) {
        EXPECT_EQ(folder->Path().parent_path(), parent);
        // rfind with start 0 returns 0 only when the name begins with "run-", so this checks the
        // prefix.
        EXPECT_EQ(folder->Path().filename().string().rfind("run-", 0), 0u);
        // symlink_status is used so that a link pointing at a directory does not pass as the
        // folder.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder->Path())));
#ifndef _WIN32
        EXPECT_EQ(fs::status(folder->Path()).permissions(), fs::perms::owner_all) << "mode 0700";
#endif
    }
}

TEST(RunFolder, GoesWithEverythingInItButNothingOutside)
{
    TempDir temp("vek-run-folder");
    const fs::path outside = temp.Path() / "users-file.bin";
    std::ofstream(outside) << "keep";
    fs::path path;
    {
        std::error_code error;
        RunFolder folder = RunFolder::Create(temp.Path(), error);
        ASSERT_FALSE(folder.Empty()) << error.message();
        path = folder.Path();
        std::ofstream(path / "FF00.bin") << "piece";
        fs::create_directories(path / "sub");
#ifndef _WIN32
        // One link reaches a file outside the folder and one reaches the temp folder itself;
        // removing the run folder must delete the links, not what they point to.
        fs::create_symlink(outside, path / "link.bin");
        fs::create_directory_symlink(temp.Path(), path / "link-folder");
#endif
        // Moving hands the folder over; the moved-from object removes nothing.
        RunFolder moved = std::move(folder);
        EXPECT_TRUE(folder.Empty());
        EXPECT_TRUE(fs::exists(path));
    }
    // symlink_status makes even a dangling link left at the path count as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    ASSERT_TRUE(fs::exists(outside)) << "a link inside is removed, never followed";
    std::ifstream in(outside);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

// A parent path that is a plain file must yield an empty RunFolder, with the failure reported
// through error and a message that is not blank.
TEST(RunFolder, AProgramFolderThatCannotHoldOneIsAnError)
{
    TempDir temp("vek-run-folder");
    const fs::path notAFolder = temp.Path() / "plain";
    std::ofstream(notAFolder) << "x";
    std::error_code error;
    RunFolder folder = RunFolder::Create(notAFolder, error);
    EXPECT_TRUE(folder.Empty());
    EXPECT_TRUE(error);
    EXPECT_FALSE(error.message().empty());
}

}  // namespace
