// vekutil params and params set: the device parameter page's readings on a terminal, and a change
// of the settings the user names, every other setting written back as the unit reported it.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_link.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/params_terminal_view.h"
#include "device/serial_comm.h"
#include "device/unit_text.h"
#include "maintenance/param_texts.h"
#include "maintenance/params_change.h"
#include "maintenance/params_runs.h"
#include "protocol/escaped_text.h"

namespace {

struct ParamsOptions {
    std::string port;
    // What the options named, as given; each one checked by its validator.
    std::optional<std::string> utc, amMode, amLimit, cameraLimit, deviceId, function, speedComp, roadAlert, alarm,
        critical;
};

// A validator from one of the text-form parsers: the value is refused with `expected` as the reason.
template <typename Parse>
CLI::Validator Accepts(Parse parse, const std::string& expected)
{
    return CLI::Validator(
        [parse, expected](std::string& text) {
            return parse(text) ? std::string() : "the unit keeps " + expected + ", not \"" + text + "\"";
        },
        std::string());
}

// --id: the text as the unit keeps it, in its code page; never with a stand-in for a character the
// code page lacks.
CLI::Validator DeviceIdAccepted()
{
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const DeviceIdBytes id = EncodeDeviceId(ArgumentText(text));
            switch (id.problem) {
            case DeviceIdProblem::None:
                return {};
            case DeviceIdProblem::NotInCodePage:
                return "the unit keeps its device id in its code page (Big5), which has no place for a character of "
                       "\"" +
                    text + "\"";
            case DeviceIdProblem::ForbiddenCharacter:
                return "a device id holds no control characters, \",\", \"*\" or \"$\", not \"" + text + "\"";
            case DeviceIdProblem::TooLong:
                return "the unit keeps device ids of at most 19 bytes in its code page (Big5); \"" + text +
                    "\" takes " + std::to_string(id.bytes.size());
            }
            return {};
        },
        std::string());
}

ParamsChange ChangeOf(const ParamsOptions& o)
{
    ParamsChange change;
    if (o.utc) {
        change.utcOffsetHalfHours = ParseUtcOffset(*o.utc);
    }
    if (o.amMode) {
        change.amMode = ParseAmMode(*o.amMode);
    }
    if (o.amLimit) {
        change.amSpeedLimit = ParseAmSpeedLimit(*o.amLimit);
    }
    if (o.cameraLimit) {
        change.cameraSpeedLimit = ParseCameraSpeedLimit(*o.cameraLimit);
    }
    if (o.deviceId) {
        change.deviceId = ParseDeviceId(ArgumentText(*o.deviceId));
    }
    if (o.function) {
        change.functionType = ParseFunctionType(*o.function);
    }
    if (o.speedComp) {
        change.speedCompensation = ParseSpeedCompensation(*o.speedComp);
    }
    if (o.roadAlert) {
        change.roadAlert = ParseRoadAlert(*o.roadAlert);
    }
    if (o.alarm) {
        const auto time = ParseAlarmTime(*o.alarm);
        change.alarmHour = time->first;
        change.alarmMinute = time->second;
    }
    if (o.critical) {
        change.criticalAlert = ParseCriticalAlert(*o.critical);
    }
    return change;
}

bool NamesNothing(const ParamsOptions& o)
{
    return !(o.utc || o.amMode || o.amLimit || o.cameraLimit || o.deviceId || o.function || o.speedComp ||
             o.roadAlert || o.alarm || o.critical);
}

// What was written, with the page's labels and texts (the UTC offset to the half-hour).
void PrintSent(const DeviceSettings& s, bool legacyFirmware)
{
    const auto line = [](ParamsCtl id, const std::string& text) {
        std::printf("%s: %s\n", ParamsFieldLabel(id), EscapeControlCharacters(text).c_str());
    };
    const std::string notKept = Text(TextId::NotAvailable);
    std::printf("sent:\n");
    line(ParamsCtl::DeviceId, DecodeUnitText(s.deviceId));
    line(ParamsCtl::UtcOffset, FormatUtcOffset(s.utcOffsetHalfHours));
    line(ParamsCtl::FunctionType, FunctionTypeText(s.functionType));
    line(ParamsCtl::AmMode, AmModeText(s.amMode));
    line(ParamsCtl::AmSpeedLimit, std::to_string(s.amSpeedLimit));
    line(ParamsCtl::CameraSpeedLimit, std::to_string(s.cameraSpeedLimit));
    line(ParamsCtl::SpeedCompensation, std::to_string(s.speedCompensation));
    line(ParamsCtl::RoadAlert, legacyFirmware ? notKept : RoadAlertText(s.roadAlert));
    line(ParamsCtl::CriticalAlert, legacyFirmware ? notKept : s.criticalAlert != 0 ? "Enable" : "Disable");
    line(ParamsCtl::AlarmHour, legacyFirmware ? notKept : std::to_string(s.alarmHour));
    line(ParamsCtl::AlarmMinute, legacyFirmware ? notKept : std::to_string(s.alarmMinute));
    std::fflush(stdout);
}

int ReportFailure(const RunOutcome& outcome, const std::string& port)
{
    PrintRunFailure(outcome, port);
    // Settings the unit's firmware does not have are a usage error, found once the unit said which
    // firmware it runs.
    return outcome.result == RunResult::ParamsNotKept ? kExitUsage : kExitFailure;
}

// Runs `run` on the unit at the port the options name, with the parameter page's terminal view.
int WithUnit(const ParamsOptions& options, const CliContext& ctx,
             const std::function<int(ParamsRunContext&, ParamsTerminalView&, const std::string&)>& run)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }
    ParamsTerminalView view;
    SheetState sheet;
    CSerialComm serial;
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    ParamsRunContext runContext{serial, view, sheet, &CancelFlag(), {}};
    return run(runContext, view, *port);
}

int Query(const ParamsOptions& options, const CliContext& ctx)
{
    return WithUnit(options, ctx, [](ParamsRunContext& run, ParamsTerminalView& view, const std::string& port) {
        DeviceReadings readings;
        const RunOutcome outcome = RunParamsQuery(run, port, &readings);
        if (outcome.result != RunResult::Done && outcome.result != RunResult::ParamsQueryIncomplete) {
            return ReportFailure(outcome, port);
        }
        view.PrintFields();
        return outcome.Succeeded() ? kExitSuccess : ReportFailure(outcome, port);
    });
}

int Set(const ParamsOptions& options, const CliContext& ctx)
{
    if (NamesNothing(options)) {
        std::fprintf(stderr, "vekutil: params set: name at least one setting to change (see --help)\n");
        return kExitUsage;
    }
    const ParamsChange change = ChangeOf(options);
    return WithUnit(options, ctx, [&change](ParamsRunContext& run, ParamsTerminalView&, const std::string& port) {
        DeviceSettings sent;
        const RunOutcome outcome = RunParamsChange(run, port, change, &sent);
        if (!outcome.Succeeded()) {
            return ReportFailure(outcome, port);
        }
        PrintSent(sent, run.sheet.legacyFirmware);
        return kExitSuccess;
    });
}

void AddPortOption(CLI::App* cmd, std::string& port)
{
    cmd->add_option("--port", port, "port as listed (ttyACM0) or a device path; default: the first unit found");
}

}  // namespace

void AddParamsCommands(CLI::App& app, CliContext& ctx)
{
    auto query = std::make_shared<ParamsOptions>();
    CLI::App* params =
        app.add_subcommand("params",
                           "read the unit's firmware versions, device id, settings, POI count and database "
                           "version, as the device parameter page shows them");
    AddPortOption(params, query->port);

    auto set = std::make_shared<ParamsOptions>();
    CLI::App* setCmd = params->add_subcommand(
        "set", "change the named settings of the unit; every other setting stays as the unit reports it");
    AddPortOption(setCmd, set->port);
    setCmd->add_option("--utc", set->utc, "UTC offset in hours: H or H:30, from -12 to 13")
        ->type_name("H[:30]")
        ->check(Accepts(ParseUtcOffset, "UTC offsets H or H:30 from -12 to 13"));
    setCmd->add_option("--am-mode", set->amMode, "AM mode: high or city")
        ->type_name("high|city")
        ->check(Accepts(ParseAmMode, "the AM modes high and city"));
    setCmd->add_option("--am-limit", set->amLimit, "AM speed limit, 30 to 120")
        ->type_name("N")
        ->check(Accepts(ParseAmSpeedLimit, "AM speed limits from 30 to 120"));
    setCmd->add_option("--camera-limit", set->cameraLimit, "speed-camera speed limit, 50 to 250")
        ->type_name("N")
        ->check(Accepts(ParseCameraSpeedLimit, "speed-camera speed limits from 50 to 250"));
    setCmd->add_option("--id", set->deviceId, "device identification code, at most 19 bytes in Big5")
        ->type_name("TEXT")
        ->check(DeviceIdAccepted());
    setCmd->add_option("--function", set->function, "function type: full, main or simple")
        ->type_name("full|main|simple")
        ->check(Accepts(ParseFunctionType, "the function types full, main and simple"));
    setCmd->add_option("--speed-comp", set->speedComp, "speed compensation, -20 to 20")
        ->type_name("N")
        ->check(Accepts(ParseSpeedCompensation, "speed compensations from -20 to 20"));
    setCmd->add_option("--road-alert", set->roadAlert, "road alert: disable, 150 or half (1/2 alert distance)")
        ->type_name("disable|150|half")
        ->check(Accepts(ParseRoadAlert, "the road alerts disable, 150 and half"));
    setCmd->add_option("--alarm", set->alarm, "alarm time HH:MM")
        ->type_name("HH:MM")
        ->check(Accepts(ParseAlarmTime, "alarm times HH:MM from 00:00 to 23:59"));
    setCmd->add_option("--critical", set->critical, "critical alert: on or off")
        ->type_name("on|off")
        ->check(Accepts(ParseCriticalAlert, "critical alert on or off"));

    setCmd->callback([set, &ctx] { ctx.exitCode = Set(*set, ctx); });
    params->callback([query, setCmd, &ctx] {
        if (!setCmd->parsed()) {
            ctx.exitCode = Query(*query, ctx);
        }
    });
}
