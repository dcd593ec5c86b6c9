#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "update/db_version_query.h"
#include "run/run_outcome.h"

// vekutil's --json documents: what the plain output says, as one JSON document on stdout. Texts are
// UTF-8 (the region's name as the pages show it); versions are the "%d%02d%02d%04d" text, null
// when not known.

// A unit as identification left it: port, firmware, device id, region, the version of the database
// it holds (null when it holds none or the query failed) and whether it holds one.
nlohmann::json UnitJson(const std::string& port, const UnitIdentity& unit, bool identified);

// The database an update would install: its version, and the update server or file it comes from;
// or the error that kept it unknown.
nlohmann::json OfferedJson(const DbVersionQuery& offered, bool fromFile);

// What went wrong with a run, without advice; null when it did its job.
nlohmann::json ErrorJson(const RunOutcome& outcome);

// The document on stdout, whole; bytes that are no UTF-8 are replaced rather than refused.
void PrintJson(const nlohmann::json& document);
