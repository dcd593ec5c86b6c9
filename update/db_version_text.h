#pragma once
#include <string>

#include "run/db_version.h"

// Texts for the database the unit reports: "%d%02d%02d%04d" of year, month, day and issue, or the
// "no database" texts (TextId::NoDbInUnit, TextId::NoDb).
std::string FormatDbVersion(const DbVersion& version);
// Whether the unit holds a database: all three database files listed with a value, and not the
// zero date with the empty issue number.
bool UnitHoldsDatabase(const DbVersion& version, bool allFilesListed);
// Update run: all three database files must have been listed with a value.
std::string DbVersionTextForUpdate(const DbVersion& version, bool allFilesListed);
// Query run.
std::string DbVersionTextForQuery(const DbVersion& version);
// The name of the region code "TW", or of any other code (text/catalogue.h).
std::string RegionName(const std::string& code);
