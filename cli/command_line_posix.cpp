#include "cli/command_line.h"

// The terminal and the file functions take the locale's bytes as they are.
CommandLine::CommandLine(int argc, char** argv) : m_arguments(argv, argv + argc)
{
    for (const std::string& argument : m_arguments) {
        m_pointers.push_back(argument.c_str());
    }
}

CommandLine::~CommandLine() = default;

std::string ArgumentText(const std::string& argument)
{
    return argument;
}
