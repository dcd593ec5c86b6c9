/*
 * Keeps one line per unit, made of a port prefix, the current step and any transfer progress.
 * These lines are written either as a block redrawn in place with ANSI cursor moves or as plain
 * prefixed lines for logs. Every public method takes the mutex, changes the unit's state and then
 * draws or prints. DrawLocked and EraseLocked expect the mutex to be held already. Print erases
 * the block, writes its message where the block stood and draws the block again, so messages
 * scroll up while the block stays at the bottom.
 */
#include "cli/unit_lines_view.h"

#include <algorithm>
#include <cstdio>

#include "cli/terminal_columns.h"
#include "protocol/escaped_text.h"
#include "update/transfer_progress_text.h"

namespace {

using namespace std::chrono_literals;

// Progress of four units would redraw the block after every frame of each; the eye needs less.
constexpr auto kRedrawInterval = 100ms;
// A line of the block must not wrap, or moving up over the block would miss its first lines.
constexpr std::size_t kBlockColumns = 79;
constexpr const char* kCursorUp = "\x1b[%dA";
constexpr const char* kClearLine = "\x1b[2K";
constexpr const char* kClearBelow = "\x1b[J";

}  // namespace

// The port width becomes the longest port name, so every prefix lines up. lastTenth and lastTotal
// start at -1, so the first plain progress line always prints.
UnitLines::UnitLines(std::vector<std::string> ports, bool live) : m_live(live)
{
    for (std::string& port : ports) {
        m_portWidth = std::max(m_portWidth, port.size());
        m_units.push_back({std::move(port), {}, 0, 0, -1, -1});
    }
}

std::string UnitLines::Prefix(std::size_t unit) const
{
    std::string prefix = m_units[unit].port + ":";
    // Pads to the widest port plus colon and one space: with ports "COM3" and "COM12" the width is
    // 5, giving "COM3:  " and "COM12: ", both 7 characters.
    prefix.resize(m_portWidth + 2, ' ');
    return prefix;
}

std::string UnitLines::LineOf(std::size_t unit) const
{
    const Unit& u = m_units[unit];
    std::string line = Prefix(unit) + u.step;
    if (u.done > 0) {
        line += "  " + FormatTransferProgress(u.done, u.total);
    }
    return FitColumns(line, kBlockColumns);
}

void UnitLines::DrawLocked()
{
    // After a draw the cursor sits just below the block, so moving up by the unit count reaches
    // its first line and each line is then overwritten in turn.
    if (m_drawn) {
        std::printf(kCursorUp, static_cast<int>(m_units.size()));
    }
    for (std::size_t unit = 0; unit < m_units.size(); ++unit) {
        std::printf("\r%s%s\n", kClearLine, LineOf(unit).c_str());
    }
    std::fflush(stdout);
    m_drawn = true;
    m_lastDraw = std::chrono::steady_clock::now();
}

void UnitLines::EraseLocked()
{
    if (m_drawn) {
        std::printf(kCursorUp, static_cast<int>(m_units.size()));
        std::printf("\r%s", kClearBelow);
        std::fflush(stdout);
        m_drawn = false;
    }
}

void UnitLines::SetStep(std::size_t unit, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Unit& u = m_units[unit];
    const std::string shown = EscapeControlCharacters(text);
    // An empty text or a repeat of the step already shown prints nothing, which keeps logs free of
    // duplicate lines.
    if (shown.empty() || shown == u.step) {
        return;
    }
    u.step = shown;
    // A new step drops the previous step's progress from the line.
    u.done = 0;
    if (m_live) {
        DrawLocked();
    } else {
        std::printf("%s%s\n", Prefix(unit).c_str(), shown.c_str());
        std::fflush(stdout);
    }
}

void UnitLines::SetProgress(std::size_t unit, std::int64_t done, std::int64_t total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Unit& u = m_units[unit];
    u.done = done;
    u.total = total;
    if (done <= 0) {
        return;
    }
    if (m_live) {
        // Redraws are throttled to one per interval, but the frame where done reaches total always
        // draws, so the block ends on the final figure.
        if (done >= total || std::chrono::steady_clock::now() - m_lastDraw >= kRedrawInterval) {
            DrawLocked();
        }
        return;
    }
    // As ProgressLine does: a line at every tenth of the file keeps logs short.
    const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 10;
    if (tenth == u.lastTenth && total == u.lastTotal) {
        return;
    }
    u.lastTenth = tenth;
    u.lastTotal = total;
    std::printf("%s%s\n", Prefix(unit).c_str(), FormatTransferProgress(done, total).c_str());
    std::fflush(stdout);
}

void UnitLines::Print(std::size_t unit, const std::string& text, bool error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool redraw = m_drawn;
    EraseLocked();
    std::FILE* out = error ? stderr : stdout;
    // Each line of a message carries the unit's port.
    const std::string prefix = Prefix(unit);
    std::string lines = EscapeControlCharactersByLine(text);
    // The search resumes past the prefix just inserted, so the same newline is not found again.
    // Each later line gets the prefix here, and the first line gets it from the fprintf below.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1 + prefix.size())) {
        lines.insert(at + 1, prefix);
    }
    std::fprintf(out, "%s%s\n", prefix.c_str(), lines.c_str());
    std::fflush(out);
    if (redraw) {
        DrawLocked();
    }
}

void UnitLines::SetResult(std::size_t unit, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Unit& u = m_units[unit];
    u.step = EscapeControlCharacters(text);
    u.done = 0;
    if (m_live) {
        DrawLocked();
    }
}

void UnitLines::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_live) {
        DrawLocked();
    }
}

UnitLinesView::UnitLinesView(UnitLines& lines, std::size_t unit, UpdateRunKind kind)
    : UpdateRunLines(kind), m_lines(lines), m_unit(unit)
{}
