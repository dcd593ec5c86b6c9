// vekutil params and params set: the device parameter page's readings on a terminal, and a change
// of the settings the user names, every other setting written back as the unit reported it.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_text.h"
#include "cli/cli_link.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/maintenance_run_lines.h"
#include "device/serial_comm.h"
#include "device/unit_text.h"
#include "maintenance/device_setting_table.h"
#include "maintenance/maintenance_messages.h"
#include "maintenance/params_change.h"
#include "maintenance/params_runs.h"
#include "protocol/escaped_text.h"

namespace {

// Where params set lists the options that are no setting's own, among the settings' rows.
constexpr int kDeviceIdOptionPosition = 4;
constexpr int kAlarmOptionPosition = 8;

struct ParamsOptions {
    std::string port;
    // What the options named, as given; each one checked by its validator. A setting's own option
    // by its id; the identification code and the alarm time (hour and minute) have their own.
    std::map<SettingId, std::string> settings;
    std::optional<std::string> deviceId, alarm;
};

// A validator from one of the text-form parsers: the value is refused with `expected` as the reason.
template <typename Parse>
CLI::Validator Accepts(Parse parse, const std::string& expected)
{
    return CLI::Validator(
        [parse, expected](std::string& text) {
            return parse(text) ? std::string() : Filled(TextId::CliValueNotKept, expected.c_str(), text.c_str());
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
                return Filled(TextId::CliDeviceIdNotInCodePage, text.c_str());
            case DeviceIdProblem::ForbiddenCharacter:
                return Filled(TextId::CliDeviceIdForbiddenCharacter, text.c_str());
            case DeviceIdProblem::TooLong:
                return Filled(TextId::CliDeviceIdTooLong, text.c_str(), static_cast<unsigned>(id.bytes.size()));
            }
            return {};
        },
        std::string());
}

ParamsChange ChangeOf(const ParamsOptions& o)
{
    ParamsChange change;
    for (const auto& [id, text] : o.settings) {
        const SettingRow& row = RowOf(id);
        change.*row.change = ParseOptionValue(row, text);
    }
    if (o.deviceId) {
        change.deviceId = ParseDeviceId(ArgumentText(*o.deviceId));
    }
    if (o.alarm) {
        const auto time = ParseAlarmTime(*o.alarm);
        change.alarmHour = time->first;
        change.alarmMinute = time->second;
    }
    return change;
}

bool NamesNothing(const ParamsOptions& o)
{
    return o.settings.empty() && !o.deviceId && !o.alarm;
}

// What was written, with the page's labels and texts (the UTC offset to the half-hour).
void PrintSent(const DeviceSettings& s, bool legacyFirmware)
{
    const auto line = [](const char* label, const std::string& text) {
        std::printf("%s: %s\n", label, EscapeControlCharacters(text).c_str());
    };
    std::printf("%s\n", Text(TextId::CliSettingsSent));
    line(DeviceIdLabel().c_str(), DecodeUnitText(s.deviceId));
    for (const SettingRow& row : SettingRows()) {
        const SettingWire& wire = WireOf(row.id);
        // Not kept by the old firmware, whatever the page shows of it.
        const bool kept = !legacyFirmware || wire.legacyHasIt;
        line(Text(row.fieldLabel), kept ? SentText(row, s.*wire.value) : Text(TextId::NotAvailable));
    }
    std::fflush(stdout);
}

int ReportFailure(const RunOutcome& outcome, const std::string& port)
{
    PrintRunFailure(outcome, port);
    // Settings the unit's firmware does not have are a usage error, found once the unit said which
    // firmware it runs.
    return outcome.result == RunResult::ParamsNotKept ? kExitUsage : kExitFailure;
}

// Runs `run` on the unit at the port the options name, its facts told as lines.
int WithUnit(const ParamsOptions& options, const CliContext& ctx,
             const std::function<int(MaintenanceRunContext&, MaintenanceRunLines&, const std::string&)>& run)
{
    ApplyWorkDir(ctx);
    InstallCancelHandler();
    const std::optional<std::string> port = ResolvePort(options.port);
    if (!port) {
        return kExitFailure;
    }
    MaintenanceRunLines lines(false, &CancelFlag());
    CSerialComm serial;
    serial.SetCancelFlag(&CancelFlag());
    AttachTrace(serial, ctx);
    MaintenanceRunContext runContext{serial, lines, &CancelFlag()};
    return run(runContext, lines, *port);
}

int Query(const ParamsOptions& options, const CliContext& ctx)
{
    return WithUnit(options, ctx, [](MaintenanceRunContext& run, MaintenanceRunLines& lines, const std::string& port) {
        DeviceReadings readings;
        const RunOutcome outcome = RunParamsQuery(run, port, &readings);
        if (outcome.result != RunResult::Done && outcome.result != RunResult::ParamsQueryIncomplete) {
            return ReportFailure(outcome, port);
        }
        lines.PrintFields();
        return outcome.Succeeded() ? kExitSuccess : ReportFailure(outcome, port);
    });
}

int Set(const ParamsOptions& options, const CliContext& ctx)
{
    if (NamesNothing(options)) {
        Complain(TextId::CliNoSettingNamed);
        return kExitUsage;
    }
    const ParamsChange change = ChangeOf(options);
    return WithUnit(options, ctx, [&change](MaintenanceRunContext& run, MaintenanceRunLines&, const std::string& port) {
        DeviceSettings sent;
        bool legacyFirmware = false;
        const RunOutcome outcome = RunParamsChange(run, port, change, &sent, &legacyFirmware);
        if (!outcome.Succeeded()) {
            return ReportFailure(outcome, port);
        }
        PrintSent(sent, legacyFirmware);
        return kExitSuccess;
    });
}

void AddPortOption(CLI::App* cmd, std::string& port)
{
    cmd->add_option("--port", port, Text(TextId::CliPortOrFirstUnitHelp));
}

}  // namespace

void AddParamsCommands(CLI::App& app, CliContext& ctx)
{
    auto query = std::make_shared<ParamsOptions>();
    CLI::App* params = app.add_subcommand("params", Text(TextId::CliParamsHelp));
    AddPortOption(params, query->port);

    auto set = std::make_shared<ParamsOptions>();
    CLI::App* setCmd = params->add_subcommand("set", Text(TextId::CliParamsSetHelp));
    AddPortOption(setCmd, set->port);
    // The options in their rows' places; the identification code and the alarm time between them.
    std::map<int, std::function<void()>> options;
    options[kDeviceIdOptionPosition] = [setCmd, set] {
        setCmd->add_option("--id", set->deviceId, Text(TextId::CliDeviceIdHelp))
            ->type_name("TEXT")
            ->check(DeviceIdAccepted());
    };
    options[kAlarmOptionPosition] = [setCmd, set] {
        setCmd->add_option("--alarm", set->alarm, Text(TextId::CliAlarmHelp))
            ->type_name("HH:MM")
            ->check(Accepts(ParseAlarmTime, Text(TextId::CliAlarmExpected)));
    };
    for (const SettingRow& row : SettingRows()) {
        if (row.option == nullptr) {
            continue;
        }
        options[row.optionPosition] = [setCmd, set, &row] {
            const SettingId id = row.id;
            setCmd
                ->add_option_function<std::string>(
                    row.option, [set, id](const std::string& text) { set->settings[id] = text; }, row.help)
                ->type_name(row.typeName)
                ->check(Accepts([&row](std::string_view text) { return ParseOptionValue(row, text); }, row.expected));
        };
    }
    for (const auto& [position, add] : options) {
        add();
    }

    setCmd->callback([set, &ctx] { ctx.exitCode = Set(*set, ctx); });
    params->callback([query, setCmd, &ctx] {
        if (!setCmd->parsed()) {
            ctx.exitCode = Query(*query, ctx);
        }
    });
}
