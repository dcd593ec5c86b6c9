// Where the window's command socket lives: only in a folder that is the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command_channel_name.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder named by process id. XDG_RUNTIME_DIR is restored
// afterwards, because the tests change it for the whole process.
class CommandChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vek-channel-" + std::to_string(::getpid()));
        // Cleared first, so that leftovers from an earlier run with the same process id cannot
        // carry other folder modes into this one.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_savedRuntime = runtime;
        }
    }
    void TearDown() override
    {
        if (m_savedRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_dir);
    }

    // Sets the mode with chmod after creating the folder, because create_directory's permissions
    // are reduced by the umask.
    fs::path Folder(const char* name, mode_t mode)
    {
        const fs::path folder = m_dir / name;
        fs::create_directory(folder);
        ::chmod(folder.c_str(), mode);
        return folder;
    }

    fs::path m_dir;
    std::optional<std::string> m_savedRuntime;
};

TEST_F(CommandChannelTest, ThePrivateRuntimeFolderHoldsTheSocket)
{
    const fs::path runtime = Folder("runtime", 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::optional<std::string> name = CommandChannelName();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(fs::path(*name).parent_path(), runtime);
}

// A folder others can write into, or a link someone laid, could let another user take the name.
TEST_F(CommandChannelTest, AFolderOthersCouldUseIsRefused)
{
    const fs::path shared = Folder("shared", 0777);
    const fs::path readable = Folder("readable", 0755);
    const fs::path link = m_dir / "link";
    // The link's target is itself private (0700), so the link must be refused for being a link,
    // not for its target's mode.
    fs::create_directory_symlink(Folder("target", 0700), link);
    // "missing" is never created, so a folder that does not exist must be refused as well.
    for (const fs::path& folder : {shared, readable, link, m_dir / "missing"}) {
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        std::string why;
        EXPECT_FALSE(CommandChannelName(&why).has_value()) << folder;
        // The reason must name the refused folder, so that the user can tell which path was at
        // fault.
        EXPECT_NE(why.find(folder.string()), std::string::npos) << why;
    }
}

TEST_F(CommandChannelTest, WithoutARuntimeFolderAPrivateFolderOfTheUsersOwnIsUsed)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> name = CommandChannelName();
    ASSERT_TRUE(name.has_value());
    struct stat info {};
    // lstat does not follow links, so the fallback folder must be a real directory. It must also
    // be owned by this user and have no group or other permission bits.
    ASSERT_EQ(::lstat(fs::path(*name).parent_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

}  // namespace
