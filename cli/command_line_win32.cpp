#include "cli/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <clocale>
#include <memory>

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t** block) const { ::LocalFree(block); }
};

std::string Convert(UINT codePage, DWORD flags, const std::wstring& text, BOOL* lost)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, lost);
    if (bytes <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), length, result.data(), bytes, nullptr, lost);
    return result;
}

std::string ToUtf8(const std::wstring& text)
{
    return Convert(CP_UTF8, 0, text, nullptr);
}

// The argument in the ANSI code page, or nothing when a character has no place in it. No
// best-fit mapping: a character that the code page lacks must not turn into a look-alike that
// names another file or reads as an option.
bool ToAnsi(const std::wstring& text, std::string& out)
{
    const UINT codePage = ::GetACP();
    if (codePage == CP_UTF8) {
        out = Convert(CP_UTF8, 0, text, nullptr);  // every character has a place
        return true;
    }
    BOOL lost = FALSE;
    out = Convert(codePage, WC_NO_BEST_FIT_CHARS, text, &lost);
    return lost == FALSE && (text.empty() || !out.empty());
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv)
{
    // The program's texts are UTF-8. Without a console (output to a pipe or a file) the bytes go
    // out as they are.
    m_savedOutputCodePage = ::GetConsoleOutputCP();
    if (m_savedOutputCodePage != 0) {
        ::SetConsoleOutputCP(CP_UTF8);
    }
    // The C library, and std::filesystem through it, then read 8-bit text in the ANSI code page.
    std::setlocale(LC_CTYPE, "");

    int count = 0;
    std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) {
        m_arguments.assign(argv, argv + argc);  // the C library's own conversion
    } else {
        for (int i = 0; i < count; ++i) {
            std::string argument;
            // The program's own path is only shown; a lossy one does no harm.
            if (!ToAnsi(wide.get()[i], argument) && i > 0 && m_error.empty()) {
                m_error = "argument " + std::to_string(i) + " (" + ToUtf8(wide.get()[i]) +
                    ") holds characters that the system's code page " + std::to_string(::GetACP()) +
                    " cannot carry; rename it or set the system locale for non-Unicode programs";
            }
            m_arguments.push_back(std::move(argument));
        }
    }
    for (const std::string& argument : m_arguments) {
        m_pointers.push_back(argument.c_str());
    }
}

CommandLine::~CommandLine()
{
    if (m_savedOutputCodePage != 0) {
        ::SetConsoleOutputCP(m_savedOutputCodePage);
    }
}
