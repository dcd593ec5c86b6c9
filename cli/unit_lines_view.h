#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/update_run_lines.h"

// Several units updated at once on one terminal, one line per unit. On a terminal the lines are a
// block redrawn in place, with messages printed above it; otherwise every step text and every
// tenth of a file becomes a plain line, each prefixed with its unit's port. All output of all units
// goes through the one mutex here, so lines never interleave.
class UnitLines {
public:
    // live: draw the block in place (stdout is a terminal and nothing else writes to it).
    UnitLines(std::vector<std::string> ports, bool live);

    // The unit's current step; an empty text keeps the step shown before.
    void SetStep(std::size_t unit, const std::string& text);
    // Transfer progress of the file being sent; done 0 takes the progress off the line.
    void SetProgress(std::size_t unit, std::int64_t done, std::int64_t total);
    // A line of its own for that unit: a message box's text (errors on stderr) or a trace line.
    void Print(std::size_t unit, const std::string& text, bool error);
    // The unit's last word: shown as its step and drawn at once.
    void SetResult(std::size_t unit, const std::string& text);
    // Draws the block a last time; later output starts below it.
    void Finish();

    const std::string& Port(std::size_t unit) const { return m_units[unit].port; }

private:
    struct Unit {
        std::string port;
        std::string step;
        std::int64_t done = 0;
        std::int64_t total = 0;
        int lastTenth = -1;
        std::int64_t lastTotal = -1;
    };

    std::string Prefix(std::size_t unit) const;
    std::string LineOf(std::size_t unit) const;
    void DrawLocked();
    void EraseLocked();

    const bool m_live;
    std::mutex m_mutex;
    std::vector<Unit> m_units;
    std::size_t m_portWidth = 0;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// The update run of one unit among several: step lines and transfer progress go to the unit's
// line, messages are printed prefixed with its port. It never asks and never guides a replug (runs
// of several units end after a failed transfer).
class UnitLinesView : public UpdateRunLines {
public:
    UnitLinesView(UnitLines& lines, std::size_t unit, UpdateRunKind kind = UpdateRunKind::Update);

private:
    void Step(const std::string& text) override { m_lines.SetStep(m_unit, text); }
    void Message(const std::string& text, bool error) override { m_lines.Print(m_unit, text, error); }
    void Progress(std::int64_t done, std::int64_t total) override { m_lines.SetProgress(m_unit, done, total); }

    UnitLines& m_lines;
    const std::size_t m_unit;
};
