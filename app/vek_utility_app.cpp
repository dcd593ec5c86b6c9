/*
 * Runs the program from its command line. The language is set first, from options read before the
 * full parse, so that every later text, the option help included, is in that language. The full
 * parse then either ends the process with an exit code, hands a port-number command to the running
 * window over a local channel (--send), or sets the program folder and builds the main window. The
 * window is connected to the session-end signals and run modally until it closes.
 */
#include "app/vek_utility_app.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/app_version.h"
#include "app/command_channel_name.h"
#include "app/port_command_channel.h"
#include "app/session_end_signals.h"
#include "app/vek_utility_sheet.h"
#include "shell/port_command.h"
#include "shell/start_up_language.h"
#include "text/catalogue.h"
#include "update/program_folder.h"
#include "update/settings.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct AppOptions {
    bool advanced = false;
    std::optional<std::string> send;
    std::string workDir;
    std::string language;  // read before the parser runs (SetStartUpLanguage)
};

// "VekUtility 1.0.0.0", from the same compiled-in version as the window title.
std::string VersionLine()
{
    return ProgramVersionLine(AppFileVersion());
}

// Our options only; anything else on the line (Qt's own -platform, -style ...) is left to Qt.
std::optional<AppOptions> ParseOptions(int argc, char** argv, int* exitCode)
{
    AppOptions options;
    CLI::App cli{"Updates the speed-camera database of the GPS alert unit.", "VekUtility"};
    // Unknown arguments are kept rather than refused; QApplication later receives the untouched
    // argc and argv.
    cli.allow_extras();
    cli.set_version_flag("--version", VersionLine(), "print the version and exit");
    cli.add_flag("--advanced", options.advanced, "show the maintenance controls");
    cli.add_option("--send", options.send,
                   "ask the running window to update from a database file on a port: \"path,port\"");
    cli.add_option("--work-dir", options.workDir, "program folder for settings and work files");
    // The language option is registered only so the parser accepts it; its value was already used
    // in Run.
    cli.add_option(std::string(kLanguageOption), options.language, Text(TextId::CliLanguageOption));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // cli.exit prints the help, the version or the error and returns 0 for help and version,
        // so --version exits 0 while a bad option value exits 2.
        const int code = cli.exit(e);
        *exitCode = code == 0 ? kExitSuccess : kExitUsage;
        return std::nullopt;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "VekUtility: %s\n", e.what());
        *exitCode = kExitUsage;
        return std::nullopt;
    }
    return options;
}

int Send(int argc, char** argv, const std::string& text)
{
    // Only a core application is built on this path; no window is made.
    QCoreApplication core(argc, argv);
    std::string why;
    const std::optional<std::string> channel = CommandChannelName(&why);
    // Without a channel name there is nowhere to send, so the process ends with exit code 1.
    if (!channel) {
        std::fprintf(stderr, "VekUtility: no private place for the window's command socket (%s)\n", why.c_str());
        return kExitFailure;
    }
    QString error;
    if (!SendPortCommand(QString::fromLocal8Bit(*channel), QByteArray::fromStdString(WithAbsolutePath(text)), &error)) {
        std::fprintf(stderr, "VekUtility: %s\n", error.toLocal8Bit().constData());
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace

int CVekUtilityApp::Run(int argc, char** argv, const WindowWatcher& watch)
{
    // The language before any text; --work-dir names the folder whose settings may choose it.
    const std::optional<std::string> workDir = EarlyOptionValue(argc, argv, "--work-dir");
    // A failure here returns exit code 2 before the full parse; an empty --work-dir value falls
    // back to the default program folder.
    if (const std::optional<std::string> error = SetStartUpLanguage(
            EarlyOptionValue(argc, argv, kLanguageOption),
            workDir && !workDir->empty() ? std::filesystem::path(*workDir) : DefaultProgramFolder())) {
        std::fprintf(stderr, "VekUtility: %s\n", error->c_str());
        return kExitUsage;
    }
    int exitCode = kExitSuccess;
    const std::optional<AppOptions> options = ParseOptions(argc, argv, &exitCode);
    if (!options) {
        return exitCode;
    }
    if (options->send) {
        return Send(argc, argv, *options->send);
    }
    if (!options->workDir.empty()) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(options->workDir, ec);
        // If the folder cannot be made absolute, the text is used as given.
        SetProgramFolder(ec ? std::filesystem::path(options->workDir) : folder);
    }

    QApplication application(argc, argv);
    CVekUtilitySheet::Options sheetOptions;
    sheetOptions.title = QString::fromStdString(WindowTitle(AppFileVersion()));
    // Reads the advanced setting from the folder set just above, so SetProgramFolder has to come
    // first.
    sheetOptions.advanced = options->advanced || LoadAdvancedMode(ProgramFolder());
    std::string why;
    if (const std::optional<std::string> channel = CommandChannelName(&why)) {
        sheetOptions.commandServerName = QString::fromLocal8Bit(*channel);
    } else {
        // A missing channel only leaves the window without a command server; the window still
        // runs.
        std::fprintf(stderr, "VekUtility: takes no update commands from other programs (%s)\n", why.c_str());
    }
    // Taken before the window exists and given back after it is gone: a session that ends while
    // the window runs an update ends it as closing the window does, cleaned up.
    SessionEndSignals sessionEnd;
    CVekUtilitySheet sheet(sheetOptions);
    QObject::connect(&sessionEnd, &SessionEndSignals::Received, &sheet, &CVekUtilitySheet::CloseForSessionEnd);
    if (watch) {
        watch(sheet);
    }
    // The dialog's result is not used: the process always exits 0 once the window has closed.
    sheet.exec();
    return kExitSuccess;
}
