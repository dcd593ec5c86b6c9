/*
 * Turns the version a unit reports into display text, falling back to catalogue texts when the
 * unit holds no database.
 */
#include "update/db_version_text.h"

#include <cstdio>

#include "text/catalogue.h"

namespace {
bool ZeroDate(const DbVersion& v)
{
    return v.year == 0 && v.month == 0 && v.day == 0;
}
}  // namespace

std::string FormatDbVersion(const DbVersion& v)
{
    char text[64];
    // Year 2023, month 5, day 7, number 12 gives 202305070012.
    std::snprintf(text, sizeof text, "%d%02d%02d%04d", v.year, v.month, v.day, v.number);
    return text;
}

bool UnitHoldsDatabase(const DbVersion& version, bool allFilesListed)
{
    // An unlisted file, or the zero date with kEmptyDbNumber, means no database.
    return allFilesListed && !(ZeroDate(version) && version.number == kEmptyDbNumber);
}

std::string DbVersionTextForUpdate(const DbVersion& version, bool allFilesListed)
{
    if (!UnitHoldsDatabase(version, allFilesListed)) {
        return Text(TextId::NoDbInUnit);
    }
    return FormatDbVersion(version);
}

std::string DbVersionTextForQuery(const DbVersion& version)
{
    // The query text looks only at the date, not at the issue number or the file listing.
    return ZeroDate(version) ? Text(TextId::NoDb) : FormatDbVersion(version);
}

std::string RegionName(const std::string& code)
{
    return Text(code == "TW" ? TextId::RegionTaiwan : TextId::RegionChina);
}
