#pragma once
#include <string>

#include "cli/update_run_lines.h"

// A run told to no one but stderr: for --json, where stdout holds the one document alone. Step
// lines and progress are dropped; error messages go to stderr, prefixed with the unit's port when
// one is given.
class QuietRunLines : public UpdateRunLines {
public:
    QuietRunLines(UpdateRunKind kind, std::string port = {}) : UpdateRunLines(kind), m_port(std::move(port)) {}

private:
    void Step(const std::string&) override {}
    void Message(const std::string& text, bool error) override;
    void Progress(std::int64_t, std::int64_t) override {}

    const std::string m_port;
};
