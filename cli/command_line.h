#pragma once
#include <string>
#include <vector>

// The program's arguments as the commands read them, and the console set up for the program's
// texts. The platform's calls live in command_line_posix.cpp and command_line_win32.cpp.
//
// Arguments are 8-bit text in the encoding the platform's file functions take, so that a path
// given on the command line opens the file the user named: on Windows the wide command line
// converted into the ANSI code page, which the C library and std::filesystem are then set to
// read. The program's own texts are UTF-8; on Windows the console is switched to show them.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    // Gives the console back the code page it had.
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Empty when every argument could be taken; otherwise why one could not.
    const std::string& Error() const { return m_error; }
    int Count() const { return static_cast<int>(m_pointers.size()); }
    const char* const* Values() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_arguments;
    std::vector<const char*> m_pointers;
    std::string m_error;
    unsigned m_savedOutputCodePage = 0;
};

// An argument that is text for the program rather than a path (a device id), as UTF-8: on Windows
// from the ANSI code page the arguments come in, elsewhere as it is.
std::string ArgumentText(const std::string& argument);
