/*
 * Turns the results of identifying several units into a verdict per unit and then an exit code for
 * the check command. JudgeUnits must run first, because CheckExitCode reads the checked and
 * verdict fields it fills.
 */
#include "cli/unit_check.h"

#include <algorithm>

#include "cli/cli_context.h"

void JudgeUnits(std::vector<UnitCheck>& units, const DbVersionQuery& offered)
{
    for (UnitCheck& unit : units) {
        // A unit counts as checked only when its identification succeeded and the offered version
        // is known. Otherwise its verdict keeps its earlier value.
        unit.checked = offered.Ok() && unit.outcome.Succeeded();
        if (unit.checked) {
            const UnitIdentity& identity = unit.outcome.unit;
            unit.verdict = JudgeUnitDatabase(identity.holdsDatabase, identity.dbVersion, offered.version);
        }
    }
}

int CheckExitCode(const std::vector<UnitCheck>& units, const DbVersionQuery& offered)
{
    // An empty list fails too, so a check that found no units never reports success.
    if (!offered.Ok() || units.empty() ||
        std::any_of(units.begin(), units.end(), [](const UnitCheck& u) { return !u.checked; })) {
        return kExitFailure;
    }
    const bool anyOlder =
        std::any_of(units.begin(), units.end(), [](const UnitCheck& u) { return u.verdict == DbVerdict::NeedsUpdate; });
    return anyOlder ? kExitNeedsUpdate : kExitSuccess;
}
