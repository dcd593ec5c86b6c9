#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The string and character literals of a C++ source that hold a byte outside ASCII, comments
// skipped: each found as "line: literal".
std::vector<std::string> NonAsciiLiterals(const std::string& source)
{
    std::vector<std::string> found;
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') {
                ++i;
            }
            --i;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            for (i += 2; i + 1 < source.size() && !(source[i] == '*' && source[i + 1] == '/'); ++i) {
                line += source[i] == '\n';
            }
            ++i;
        } else if (c == '"' || c == '\'') {
            const std::size_t start = i;
            bool nonAscii = false;
            for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i) {
                if (source[i] == '\\') {
                    ++i;
                } else if (static_cast<unsigned char>(source[i]) >= 0x80) {
                    nonAscii = true;
                }
            }
            if (nonAscii) {
                found.push_back(std::to_string(line) + ": " + source.substr(start, i - start + 1));
            }
        }
    }
    return found;
}

TEST(TextsInCatalogue, TheLiteralScannerSkipsCommentsAndFindsWordsInStrings)
{
    const std::string source =
        "// \"更新中\" in a comment\n"
        "/* \"錯誤\" */ const char* a = \"ok \\\" still\";\n"
        "const char* b = \"請稍候\";\n";
    const std::vector<std::string> found = NonAsciiLiterals(source);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "3: \"請稍候\"");
}

// Every text the user sees has one home, the catalogue under text/: no product source spells a
// text in words of its own. Comments may quote texts; the dialog templates keep theirs (a test of
// the Windows program checks them against the catalogue).
TEST(TextsInCatalogue, NoProductSourceSpellsAText)
{
    const fs::path root = VEK_SOURCE_DIR;
    std::vector<std::string> faults;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        const std::string relative = fs::relative(path, root).generic_string();
        const std::string ext = path.extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || relative.rfind("build", 0) == 0 ||
            relative.rfind("tests/", 0) == 0 || relative.rfind("text/", 0) == 0 || relative.rfind("bench/", 0) == 0 ||
            relative.rfind("fuzz/", 0) == 0 || relative.find('/') == std::string::npos) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (const std::string& literal : NonAsciiLiterals(text.str())) {
            faults.push_back(relative + ":" + literal);
        }
    }
    std::string list;
    for (const std::string& fault : faults) {
        list += fault + "\n";
    }
    EXPECT_TRUE(faults.empty()) << list;
}

}  // namespace
