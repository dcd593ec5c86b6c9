#include "update/identification.h"

#include <chrono>
#include <thread>

#include "device/serial_comm.h"
#include "device/unit_text.h"
#include "update/link_step.h"
#include "text/catalogue.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPauseAfterFirmware = 100ms;
constexpr auto kPauseBetweenListing = 10ms;
constexpr int kMaxListIndex = 65535;

DbVersion VersionOf(const DeviceInfo& info)
{
    return {info.dbYear, info.dbMonth, info.dbDay, info.dbNumber};
}

}  // namespace

FirmwareOptions ReadFirmwareVersion(RunContext& ctx, UnitIdentity& unit)
{
    LinkContext link = ctx.Link();
    FirmwareOptions options;
    if (const std::optional<std::string> version = ReadMainFirmware(link, &options)) {
        unit.firmwareVersion = DecodeUnitText(*version);
        ctx.view.SetText(Ctl::FwVersion, unit.firmwareVersion);
    }
    return options;
}

std::string ReadDeviceFiles(RunContext& ctx, UnitIdentity& unit, FirmwareOptions& options)
{
    ctx.view.ShowWait();
    unit.ff00 = unit.ff01 = unit.ff02 = DeviceFileEntry{};
    options = ReadFirmwareVersion(ctx, unit);
    std::this_thread::sleep_for(kPauseAfterFirmware);

    std::string baseCaption;
    bool captionTaken = false;
    for (int index = 1; index <= kMaxListIndex && !ctx.Cancelled(); ++index) {
        if (!captionTaken && ctx.view.WaitShowing()) {
            baseCaption = ctx.view.WaitCaption();
            ctx.view.SetWaitCaption(Text(TextId::ReadingFiles) + baseCaption);
            captionTaken = true;
        }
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
    return baseCaption;
}

bool ReadDbVersion(RunContext& ctx, UnitIdentity& unit, const FirmwareOptions& options, bool checkFiles,
                   IdentifyStep* failed)
{
    std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDbVersion);
    *failed = IdentifyStep::DbVersion;
    if (info && options.regionQuery) {
        // The command object keeps the version the first reply stored.
        info = ctx.link.SendCmd108(Cmd108::kItemRegion);
        *failed = IdentifyStep::Region;
    }
    if (!info) {
        ctx.view.CloseWait();
        Unlock(ctx);
        if (!ctx.Cancelled()) {
            ShowApplicationMessage(ctx, Text(TextId::DbVersionFailed));
        }
        EndRun(ctx);
        return false;
    }
    *failed = IdentifyStep::None;
    unit.regionName = RegionName(info->region);
    ctx.view.SetText(Ctl::Region, unit.regionName);
    unit.dbVersion = VersionOf(*info);
    if (checkFiles) {
        const bool allListed = unit.ff00.value != 0 && unit.ff01.value != 0 && unit.ff02.value != 0;
        if (allListed) {
            ctx.view.SetChecked(Ctl::DbCheck, true);
        }
        unit.dbVersionText = DbVersionTextForUpdate(unit.dbVersion, allListed);
        ctx.view.SetText(Ctl::DbVersion, unit.dbVersionText);
        return true;
    }
    ctx.view.SetChecked(Ctl::DbCheck, true);
    unit.dbVersionText = DbVersionTextForQuery(unit.dbVersion);
    ctx.view.SetText(Ctl::DbVersion, unit.dbVersionText);
    EndRun(ctx);
    return true;
}

bool ReadDeviceId(RunContext& ctx, UnitIdentity& unit)
{
    const std::optional<DeviceInfo> info = ctx.link.SendCmd108(Cmd108::kItemDeviceId);
    if (info) {
        unit.deviceId = DecodeUnitText(info->deviceId);
        ctx.view.SetText(Ctl::DeviceId, unit.deviceId);
        return true;
    }
    ctx.view.CloseWait();
    Unlock(ctx);
    if (!ctx.Cancelled()) {
        ShowApplicationMessage(ctx, Text(TextId::DeviceIdFailed));
    }
    ctx.view.Enable(Ctl::Update, true);
    EndRun(ctx);
    ctx.view.Enable(Ctl::Query, true);
    ctx.view.Enable(Ctl::ClearPoi, true);
    ctx.view.SetText(Ctl::Update, Text(TextId::UpdateCaption));
    return false;
}
