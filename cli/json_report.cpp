/*
 * Builds the pieces of the --json document and prints it. Empty texts and unknown versions become
 * JSON null rather than empty strings. PrintJson writes the whole dump at once, then a newline,
 * then flushes.
 */
#include "cli/json_report.h"

#include <cstdio>

#include "update/outcome_line.h"

nlohmann::json UnitJson(const std::string& port, const UnitIdentity& unit, bool identified)
{
    nlohmann::json json;
    json["port"] = port;
    json["firmware"] = unit.firmwareVersion.empty() ? nlohmann::json() : nlohmann::json(unit.firmwareVersion);
    json["deviceId"] = unit.deviceId.empty() ? nlohmann::json() : nlohmann::json(unit.deviceId);
    json["region"] = unit.regionName.empty() ? nlohmann::json() : nlohmann::json(unit.regionName);
    // Gated on identified, so a failed identification never reports a database, even if the
    // struct's flag is set.
    json["holdsDatabase"] = identified && unit.holdsDatabase;
    json["unitDatabase"] =
        identified && unit.holdsDatabase ? nlohmann::json(FormatDbVersion(unit.dbVersion)) : nlohmann::json();
    return json;
}

nlohmann::json OfferedJson(const DbVersionQuery& offered, bool fromFile)
{
    nlohmann::json json;
    // The key names where the offer came from: "file" for a local file, "server" otherwise.
    json[fromFile ? "file" : "server"] = offered.source;
    if (offered.Ok()) {
        json["version"] = FormatDbVersion(offered.version);
    } else {
        json["version"] = nullptr;
        json["error"] = DescribeDbVersionQueryFailure(offered);
    }
    return json;
}

nlohmann::json ErrorJson(const RunOutcome& outcome)
{
    return outcome.Succeeded() ? nlohmann::json() : nlohmann::json(DescribeWhatHappened(outcome));
}

void PrintJson(const nlohmann::json& document)
{
    // Indents by two spaces. ensure_ascii false keeps UTF-8 text as it is, and the replace handler
    // substitutes invalid bytes instead of throwing.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
