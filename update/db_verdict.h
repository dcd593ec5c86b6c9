#pragma once
#include "update/db_version_text.h"

// Whether a unit needs the database an update would install. No front end words here: the CLI,
// the presenters and the JSON output each say it their own way.
enum class DbVerdict {
    Current,  // the unit holds that database or a newer one: an update would change nothing
    NeedsUpdate,  // the unit holds an older database, or none
};

// Versions in the order of time: year, month, day, then the issue number.
int CompareDbVersions(const DbVersion& a, const DbVersion& b);

// A unit holding no database needs one; otherwise it is current when its version equals or is
// newer than the database's (an update never installs an older database over a newer one
// unasked).
DbVerdict JudgeUnitDatabase(bool unitHoldsDatabase, const DbVersion& unit, const DbVersion& database);
