/*
 * Shows the voice upload's status and count texts, each with its percentage. When stdout is a
 * terminal they appear as two lines redrawn in place; otherwise they appear as plain lines. Texts
 * and percentages sit in maps keyed by control under one mutex. SetText and SetProgress update
 * them and redraw. PrintLine erases the two lines, prints its line and redraws, so messages appear
 * above them.
 */
#include "cli/voice_terminal_view.h"

#include <cstdio>

#include "cli/console.h"
#include "protocol/escaped_text.h"

namespace {

constexpr int kLiveLines = 2;
constexpr const char* kCursorUp = "\x1b[%dA";
constexpr const char* kClearLine = "\x1b[2K";
constexpr const char* kClearBelow = "\x1b[J";

std::string WithPercent(const std::string& text, int percent)
{
    // An empty text stays empty, so a line with no text yet shows nothing rather than a bare
    // percentage.
    return text.empty() ? text : EscapeControlCharacters(text) + "  " + std::to_string(percent) + "%";
}

}  // namespace

VoiceTerminalView::VoiceTerminalView(bool assumeYes)
    : TerminalRunView<VoiceUploadView>(assumeYes), m_live(StdoutIsTerminal())
{}

std::string VoiceTerminalView::FileLine() const
{
    const auto text = m_texts.find(VoiceCtl::Status);
    const auto percent = m_percent.find(VoiceCtl::FileProgress);
    // A control that was never set shows as empty text and 0%.
    return WithPercent(text == m_texts.end() ? std::string() : text->second,
                       percent == m_percent.end() ? 0 : percent->second);
}

std::string VoiceTerminalView::CountLine() const
{
    const auto text = m_texts.find(VoiceCtl::Count);
    const auto percent = m_percent.find(VoiceCtl::FilesProgress);
    return WithPercent(text == m_texts.end() ? std::string() : text->second,
                       percent == m_percent.end() ? 0 : percent->second);
}

void VoiceTerminalView::DrawLocked()
{
    if (m_drawn) {
        std::printf(kCursorUp, kLiveLines);
    }
    std::printf("\r%s%s\n\r%s%s\n", kClearLine, FileLine().c_str(), kClearLine, CountLine().c_str());
    std::fflush(stdout);
    m_drawn = true;
}

void VoiceTerminalView::EraseLocked()
{
    if (m_drawn) {
        std::printf(kCursorUp, kLiveLines);
        std::printf("\r%s", kClearBelow);
        std::fflush(stdout);
        m_drawn = false;
    }
}

void VoiceTerminalView::SetText(VoiceCtl id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool changed = m_texts[id] != text;
    m_texts[id] = text;
    // Texts of other controls are only stored for Text to read back. Repeats and empty texts print
    // nothing.
    if (!changed || text.empty() || (id != VoiceCtl::Status && id != VoiceCtl::Count)) {
        return;
    }
    if (m_live) {
        DrawLocked();
    } else {
        std::printf("%s\n", EscapeControlCharacters(text).c_str());
        std::fflush(stdout);
    }
}

std::string VoiceTerminalView::Text(VoiceCtl id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts[id];
}

void VoiceTerminalView::SetProgress(VoiceCtl bar, int percent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool changed = m_percent[bar] != percent;
    m_percent[bar] = percent;
    // Only a terminal shows percentages: a log gets the statuses and counts alone.
    if (changed && m_live && !m_texts[VoiceCtl::Status].empty()) {
        DrawLocked();
    }
}

void VoiceTerminalView::PrintLine(const std::string& line, bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool redraw = m_drawn;
    EraseLocked();
    std::FILE* out = error ? stderr : stdout;
    std::fprintf(out, "%s\n", EscapeControlCharactersByLine(line).c_str());
    std::fflush(out);
    if (redraw) {
        DrawLocked();
    }
}

void VoiceTerminalView::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgets the drawn lines without erasing them, so the next PrintLine leaves them on screen
    // and prints below them.
    m_drawn = false;
}
