/*
 * Orders database versions by year, month, day and issue number using std::tie's lexicographic
 * comparison, and judges a unit current when its version is not older than the candidate's.
 */
#include "update/db_verdict.h"

#include <tuple>

int CompareDbVersions(const DbVersion& a, const DbVersion& b)
{
    const auto left = std::tie(a.year, a.month, a.day, a.number);
    const auto right = std::tie(b.year, b.month, b.day, b.number);
    return left < right ? -1 : right < left ? 1 : 0;
}

DbVerdict JudgeUnitDatabase(bool unitHoldsDatabase, const DbVersion& unit, const DbVersion& database)
{
    if (!unitHoldsDatabase) {
        return DbVerdict::NeedsUpdate;
    }
    return CompareDbVersions(unit, database) >= 0 ? DbVerdict::Current : DbVerdict::NeedsUpdate;
}
