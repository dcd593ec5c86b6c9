/*
 * Keeps the parameter page's field texts in a map under one mutex, so runs may set and read them
 * from any thread. It prints them in kParamsFields order and sends lines to stdout, or to stderr
 * for errors, with control characters escaped.
 */
#include "cli/params_terminal_view.h"

#include <cstdio>

#include "maintenance/param_texts.h"
#include "protocol/escaped_text.h"

void ParamsTerminalView::SetText(ParamsCtl id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts[id] = text;
}

std::string ParamsTerminalView::Text(ParamsCtl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A field never set reads as an empty string, since operator[] inserts one.
    return m_texts[id];
}

void ParamsTerminalView::PrintLine(const std::string& line, bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::FILE* out = error ? stderr : stdout;
    std::fprintf(out, "%s\n", EscapeControlCharactersByLine(line).c_str());
    std::fflush(out);
}

void ParamsTerminalView::PrintFields()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ParamsField& field : kParamsFields) {
        // The unit's texts (firmware, device id) with their control characters shown, not obeyed.
        std::printf("%s: %s\n", field.label, EscapeControlCharacters(m_texts[field.id]).c_str());
    }
    std::fflush(stdout);
}
