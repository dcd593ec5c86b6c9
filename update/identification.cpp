/*
 * Identifies the unit over the run's link through command 108 queries and a command 995 file
 * listing. Each answer is stored in the caller's UnitIdentity, and the observer is told when a
 * step starts, what it learnt, or that it failed. ReadDeviceFiles runs the firmware step first,
 * and the FirmwareOptions it returns must be handed to ReadDbVersion. For an update run,
 * ReadDbVersion reads the ff00 to ff02 entries the listing filled in, so the listing has to come
 * first.
 */
#include "update/identification.h"

#include <chrono>
#include <thread>

#include "device/serial_comm.h"
#include "device/unit_text.h"
#include "update/db_version_text.h"

namespace {

using namespace std::chrono_literals;

// Waited after the firmware query before the listing begins, even when that query failed.
constexpr auto kPauseAfterFirmware = 100ms;
constexpr auto kPauseBetweenListing = 10ms;
// Bounds the listing, so a unit that answers every index still stops after 65535 queries.
constexpr int kMaxListIndex = 65535;

// The cancelled flag is read when the failure is reported, so a failure caused by the user's
// cancel is marked as such.
void ReportFailure(RunContext& ctx, RunStep step)
{
    StepFailure failure;
    failure.step = step;
    failure.cancelled = ctx.Cancelled();
    ctx.observer.StepFailed(failure);
}

}  // namespace

FirmwareOptions ReadFirmwareVersion(RunContext& ctx, UnitIdentity& unit)
{
    ctx.observer.StepStarted(RunStep::ReadingFirmware, 0);
    FirmwareOptions options;
    // Learnt is only reported when the unit answered; otherwise the options are the defaults
    // ReadMainFirmware reset, and firmwareVersion keeps its earlier value.
    if (const std::optional<std::string> version = ReadMainFirmware(ctx.link, &options)) {
        unit.firmwareVersion = DecodeUnitText(*version);
        ctx.observer.Learnt(UnitFact::Firmware, unit, options.legacy);
    }
    return options;
}

FirmwareOptions ReadDeviceFiles(RunContext& ctx, UnitIdentity& unit)
{
    // Reset first, so an entry missing from this listing does not keep a value from an earlier
    // identification.
    unit.ff00 = unit.ff01 = unit.ff02 = DeviceFileEntry{};
    const FirmwareOptions options = ReadFirmwareVersion(ctx, unit);
    std::this_thread::sleep_for(kPauseAfterFirmware);

    if (!ctx.Cancelled()) {
        ctx.observer.StepStarted(RunStep::ListingFiles, 0);
    }
    // Stops at the first unanswered index; for example, answers for 1 to 5 take six queries.
    // Entries with other ids are skipped, and a repeated id keeps its last entry.
    for (int index = 1; index <= kMaxListIndex && !ctx.Cancelled(); ++index) {
        const std::optional<DeviceFileEntry> entry = ctx.link.SendCmd995(index);
        if (!entry) {
            break;
        }
        if (entry->id == kHeaderFileId) {
            unit.ff00 = *entry;
        } else if (entry->id == kIndexFileId) {
            unit.ff01 = *entry;
        } else if (entry->id == kRecordFileId) {
            unit.ff02 = *entry;
        }
        std::this_thread::sleep_for(kPauseBetweenListing);
    }
    ctx.observer.Learnt(UnitFact::Files, unit, options.legacy);
    return options;
}

IdentifyStep ReadDbVersion(RunContext& ctx, UnitIdentity& unit, const FirmwareOptions& options, bool forUpdate)
{
    ctx.observer.StepStarted(RunStep::ReadingDbVersion, 0);
    const std::optional<DeviceInfo> versionReply = ctx.link.SendCmd108(Cmd108::kItemDbVersion);
    if (!versionReply) {
        ReportFailure(ctx, RunStep::ReadingDbVersion);
        return IdentifyStep::DbVersion;
    }
    // Firmware that has no region question reports the region with the version.
    std::string region = versionReply->region;
    if (options.regionQuery) {
        ctx.observer.StepStarted(RunStep::ReadingRegion, 0);
        const std::optional<DeviceInfo> regionReply = ctx.link.SendCmd108(Cmd108::kItemRegion);
        if (!regionReply) {
            ReportFailure(ctx, RunStep::ReadingRegion);
            return IdentifyStep::Region;
        }
        region = regionReply->region;
    }
    unit.regionName = RegionName(region);
    unit.dbVersion = {versionReply->dbYear, versionReply->dbMonth, versionReply->dbDay, versionReply->dbNumber};
    if (forUpdate) {
        // A database counts as present only when all three files were listed with a nonzero value.
        const bool allListed = unit.ff00.value != 0 && unit.ff01.value != 0 && unit.ff02.value != 0;
        unit.holdsDatabase = UnitHoldsDatabase(unit.dbVersion, allListed);
        unit.dbVersionText = DbVersionTextForUpdate(unit.dbVersion, allListed);
    } else {
        unit.dbVersionText = DbVersionTextForQuery(unit.dbVersion);
    }
    ctx.observer.Learnt(UnitFact::DbVersion, unit, options.legacy);
    return IdentifyStep::None;
}

bool ReadDeviceId(RunContext& ctx, UnitIdentity& unit)
{
    ctx.observer.StepStarted(RunStep::ReadingDeviceId, 0);
    const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDeviceId);
    if (!info) {
        ReportFailure(ctx, RunStep::ReadingDeviceId);
        return false;
    }
    unit.deviceId = DecodeUnitText(info->deviceId);
    // The legacy flag is always false for this fact.
    ctx.observer.Learnt(UnitFact::DeviceId, unit, false);
    return true;
}
