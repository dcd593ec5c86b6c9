#include "cli/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <clocale>
#include <memory>

#include "cli/cli_text.h"
#include "device/wide_text_win32.h"

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t** block) const { ::LocalFree(block); }
};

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
            if (!NarrowAnsi(wide.get()[i], &argument) && i > 0 && m_error.empty()) {
                m_error = Filled(TextId::CliArgumentNotInCodePage, i, Narrow(wide.get()[i]).c_str(),
                                 static_cast<unsigned>(::GetACP()));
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

std::string ArgumentText(const std::string& argument)
{
    return Narrow(WidenAnsi(argument));
}
