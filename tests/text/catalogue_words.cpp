// Prints every catalogue entry of one language, one line each: the entry's name, a tab, its words
// with backslashes and line breaks escaped. For the checks that run the catalogue through tools.
#include <cstdio>
#include <cstring>
#include <string>

#include "text/catalogue.h"

int main(int argc, char** argv)
{
    const char* wanted = argc == 2 ? argv[1] : "";
    Language language;
    if (std::strcmp(wanted, "zh_TW") == 0) {
        language = Language::TraditionalChinese;
    } else if (std::strcmp(wanted, "zh_CN") == 0) {
        language = Language::SimplifiedChinese;
    } else if (std::strcmp(wanted, "en") == 0) {
        language = Language::English;
    } else {
        std::fprintf(stderr, "usage: catalogue_words zh_TW|zh_CN|en\n");
        return 2;
    }
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const auto id = static_cast<TextId>(i);
        std::string line = TextName(id);
        line += '\t';
        for (const char* p = TextIn(language, id); *p != '\0'; ++p) {
            if (*p == '\n') {
                line += "\\n";
            } else if (*p == '\\') {
                line += "\\\\";
            } else {
                line += *p;
            }
        }
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
