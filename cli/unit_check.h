#pragma once
#include <string>
#include <vector>

#include "update/db_verdict.h"
#include "update/db_version_query.h"
#include "run/run_outcome.h"

// What `check` found for one unit: its identification (nothing written) and, when both versions
// are known, whether it needs the offered database.
struct UnitCheck {
    std::string port;
    RunOutcome outcome;  // of the identification
    bool checked = false;  // identified, and the offered version is known
    DbVerdict verdict = DbVerdict::NeedsUpdate;
};

// The verdict of every identified unit against the offered database.
void JudgeUnits(std::vector<UnitCheck>& units, const DbVersionQuery& offered);

// 1 when any unit could not be checked (or the offered version is not known), else 3 when at
// least one needs an update, else 0.
int CheckExitCode(const std::vector<UnitCheck>& units, const DbVersionQuery& offered);
