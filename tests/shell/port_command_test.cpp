// The port-number command's text: what is taken and what is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/port_command.h"

namespace {

using namespace std::string_literals;

struct TakenCase {
    std::string message;  // with its zero byte
    std::string path;
    int port;
};

TEST(PortCommandTest, WellFormedCommandsGivePathAndPort)
{
    const TakenCase cases[] = {
        {"/home/u/TW_DB.bin,5\0"s, "/home/u/TW_DB.bin", 5},
        {",,/db.bin,12\0"s, "/db.bin", 12},  // leading commas skipped
        {"/db.bin,,,7\0"s, "/db.bin", 7},  // a run of commas is one separator
        {"/db.bin,7,\0"s, "/db.bin", 7},  // a trailing comma adds no piece
        {"/db.bin,  42\0"s, "/db.bin", 42},  // leading blanks before the number
        {"/db.bin,07\0"s, "/db.bin", 7},
        {"/db.bin,7"s, "/db.bin", 7},  // the sender left the zero byte out of the length
        {"/my db/資料庫.bin,3\0"s, "/my db/資料庫.bin", 3},  // 8-bit text passes unchanged
        {"/db.bin,0\0"s, "/db.bin", 0},
    };
    for (const TakenCase& c : cases) {
        const auto command = ParsePortCommand(c.message);
        ASSERT_TRUE(command.has_value()) << c.message;
        EXPECT_EQ(command->dbFile, c.path) << c.message;
        EXPECT_EQ(command->portNumber, c.port) << c.message;
    }
}

// The text and its zero byte fit 260 bytes, whether the sender counted the zero byte or not.
TEST(PortCommandTest, LongestMessageIsTakenOneByteMoreIsRefused)
{
    const std::string port = ",7";
    const std::string text = "/" + std::string(kMaxPortCommandBytes - 1 - port.size() - 1, 'a') + port;
    ASSERT_EQ(text.size(), kMaxPortCommandBytes - 1);
    EXPECT_TRUE(ParsePortCommand(text + '\0').has_value());
    EXPECT_TRUE(ParsePortCommand(text).has_value()) << "259 bytes without the zero byte";
    EXPECT_FALSE(ParsePortCommand("/a" + text + '\0').has_value());
    EXPECT_FALSE(ParsePortCommand("/a" + text).has_value()) << "260 bytes without the zero byte";
}

TEST(PortCommandTest, MalformedCommandsAreRefused)
{
    const std::string cases[] = {
        ""s,
        "/db.bin,5\0trailing\0"s,  // bytes after the zero byte
        "/db.bin,5\0trailing"s,
        "/db.bin,5\0\0"s,
        "\0/db.bin,5"s,
        "/db.bin\0"s,  // no port
        "/db.bin,\0"s,
        ",,,\0"s,
        "\0"s,
        "/db.bin,COM5\0"s,  // no digits
        "/db.bin,-5\0"s,
        "/db.bin,9x\0"s,  // a port number is digits only: not 9
        "/db.bin,07x\0"s,  // not 7
        "/db.bin,7 \0"s,
        "/db.bin,7.0\0"s,
        "/db.bin,COM7\0"s,
        "/db.bin,1234567890\0"s,  // more digits than any port has
        "/data,old/db.bin,5\0"s,  // a comma in the path would cut it: refused, not misread
    };
    for (const std::string& message : cases) {
        EXPECT_FALSE(ParsePortCommand(message).has_value()) << message;
    }
}

TEST(PortCommandTest, ARefusedPortNamesThePortAskedForAndTheListedOnes)
{
    EXPECT_EQ(PortNotListedText(9, {"ttyACM3", "ttyACM7"}),
              "port 9 is not listed; units are listed on ttyACM3, ttyACM7");
    EXPECT_EQ(PortNotListedText(5, {}), "port 5 is not listed; no unit is listed");
}

// The sender makes a relative path absolute: the window resolves paths against its own folder.
TEST(PortCommandTest, SenderMakesTheDatabasePathAbsolute)
{
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"db.bin,7", here + "/db.bin,7"},
        {"sub/db.bin,12", here + "/sub/db.bin,12"},
        {",,db.bin,7", here + "/db.bin,7"},
        {"/data/db.bin,7", "/data/db.bin,7"},
        {",7", ",7"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithAbsolutePath(c.text), c.expected) << c.text;
    }
}

}  // namespace
