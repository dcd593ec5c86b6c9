/*
 * Prints only errors, to stderr, escaped and prefixed with the port when one is given.
 */
#include "cli/quiet_run_lines.h"

#include <cstdio>

#include "protocol/escaped_text.h"

void QuietRunLines::Message(const std::string& text, bool error)
{
    if (error) {
        const std::string line = EscapeControlCharacters(m_port.empty() ? text : m_port + ": " + text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}
