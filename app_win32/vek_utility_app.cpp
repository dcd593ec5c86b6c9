/*
 * Program start: CVekUtilityApp::Run parses the wide command line and sets the text language. It
 * then either reports usage, help or version, passes a --send request to the running window, or
 * sets the program folder and runs the property-sheet window. Output outside the window goes
 * through Report, which uses an inherited stream, the parent console or a message box. Bad options
 * exit with 2 and a window that cannot be made exits with 1; --send returns SendPortCommand's own
 * code.
 */
#include "app_win32/vek_utility_app.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <clocale>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app_win32/app_version.h"
#include "app_win32/port_command_sender.h"
#include "app_win32/vek_utility_sheet.h"
#include "device/wide_text_win32.h"
#include "shell/start_up_language.h"
#include "update/program_folder.h"
#include "update/settings.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: VekUtility [--advanced] [--work-dir DIR] [--lang zh_TW|zh_CN|en]\n"
    "       VekUtility --send \"path,port\"\n"
    "  --advanced       show the maintenance pages and controls\n"
    "  --work-dir DIR   program folder for settings and work files\n"
    "  --lang LANGUAGE  language of the texts: zh_TW, zh_CN or en (default: [UI] Language in\n"
    "                   VekConfig.ini, else the user's display language)\n"
    "  --send TEXT      ask the running window to update from a database file on a COM port number\n"
    "  --version        print the version and exit\n";

// An empty optional for send or language means the option was not given; an empty workDir means
// the default program folder.
struct AppOptions {
    bool advanced = false;
    bool version = false;
    bool help = false;
    std::optional<std::wstring> send;
    std::wstring workDir;
    std::optional<std::string> language;
};

enum class ReportKind { Information, Failure };

// The console the program was started from, if any: the program has no console of its own.
HANDLE ParentConsoleOutput()
{
    // Fails when there is no parent console, e.g. when started from Explorer; the null result then
    // sends Report to a message box.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return nullptr;
    }
    // Once attached, standard error may still be unset; CONOUT$ opens the attached console's
    // screen buffer directly.
    HANDLE output = ::GetStdHandle(STD_ERROR_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    }
    return output == INVALID_HANDLE_VALUE ? nullptr : output;
}

// What the program says outside its window goes to the stream it was given (a pipe, a file), else
// to the console it was started from; started from Explorer or a shortcut it has neither, and a
// message box with the program's name says it.
void Report(const std::string& text, ReportKind kind)
{
    // An inherited handle comes first: redirected output goes to its pipe or file.
    HANDLE output = ::GetStdHandle(STD_ERROR_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        output = ParentConsoleOutput();
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (output == nullptr) {
        std::wstring wide = Widen(text);
        // Trailing newlines are dropped; they would only add blank lines to the box.
        while (!wide.empty() && wide.back() == L'\n') {
            wide.pop_back();
        }
        const UINT icon = kind == ReportKind::Failure ? MB_ICONERROR : MB_ICONINFORMATION;
        ::MessageBoxW(nullptr, wide.c_str(), Widen(CVekUtilitySheet::ApplicationTitle()).c_str(),
                      MB_OK | icon | MB_SETFOREGROUND);
    } else if (::GetConsoleMode(output, &mode)) {
        const std::wstring wide = Widen(text);
        ::WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        ::WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

std::optional<AppOptions> ParseOptions(std::string* error)
{
    int count = 0;
    // The first entry is the program's own path and is skipped; the array has to be freed with
    // LocalFree.
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) {
        *error = "cannot read the command line";
        return std::nullopt;
    }
    std::vector<std::wstring> words(arguments + 1, arguments + count);
    ::LocalFree(arguments);
    AppOptions options;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::wstring& word = words[i];
        // A value option in last place has no value and falls through to the error, e.g. "--lang"
        // alone gives "unknown or incomplete option: --lang".
        const bool hasValue = i + 1 < words.size();
        if (word == L"--advanced") {
            options.advanced = true;
        } else if (word == L"--version") {
            options.version = true;
        } else if (word == L"--help" || word == L"-h") {
            options.help = true;
        } else if (word == L"--send" && hasValue) {
            options.send = words[++i];
        } else if (word == L"--work-dir" && hasValue) {
            options.workDir = words[++i];
        } else if (word == L"--lang" && hasValue) {
            options.language = Narrow(words[++i]);
        } else if (word.rfind(L"--lang=", 0) == 0) {
            // 7 is the length of "--lang=", e.g. "--lang=en" gives "en".
            options.language = Narrow(word.substr(7));
        } else {
            *error = "unknown or incomplete option: " + Narrow(word);
            return std::nullopt;
        }
    }
    return options;
}

std::string VersionLine()
{
    return ProgramVersionLine(AppFileVersion()) + "\n";
}

int RunWindow(const AppOptions& options)
{
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // Registers the standard common control classes, the progress bars among them, before any
    // dialog is made.
    controls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&controls);
    // The folder chooser's new style needs COM on the window's thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    CVekUtilitySheet::Options sheetOptions;
    sheetOptions.title = ProgramWindowTitle(AppFileVersion());
    // Advanced mode comes either from the option or from the saved setting in the program folder.
    sheetOptions.advanced = options.advanced || LoadAdvancedMode(ProgramFolder());
    int exitCode = kExitSuccess;
    {
        // The sheet lives in its own block so that it is destroyed before COM is shut down.
        CVekUtilitySheet sheet(sheetOptions);
        if (sheet.Create()) {
            sheet.Run();
        } else {
            Report("VekUtility: the window could not be made\n", ReportKind::Failure);
            exitCode = kExitFailure;
        }
    }
    // S_FALSE also counts as success and needs the matching CoUninitialize; a failed
    // initialisation must not be balanced.
    if (SUCCEEDED(com)) {
        ::CoUninitialize();
    }
    return exitCode;
}

}  // namespace

int CVekUtilityApp::Run()
{
    // The C library's 8-bit text follows the user's settings, as in any Windows program. Paths do
    // not go through it: they stay wide, and cross as 8-bit text only through
    // device/ansi_path_win32.h.
    std::setlocale(LC_CTYPE, "");
    std::string error;
    const std::optional<AppOptions> options = ParseOptions(&error);
    // Any parse error exits with the usage code and prints the usage text.
    if (!options) {
        Report("VekUtility: " + error + "\n" + kUsage, ReportKind::Failure);
        return kExitUsage;
    }
    // Before any text is shown; the settings of the folder --work-dir names may choose it.
    if (const std::optional<std::string> languageError = SetStartUpLanguage(
            options->language,
            options->workDir.empty() ? DefaultProgramFolder() : std::filesystem::path(options->workDir))) {
        Report("VekUtility: " + *languageError + "\n" + kUsage, ReportKind::Failure);
        return kExitUsage;
    }
    // Help wins over version, and both win over --send, so "--help --version" prints only the
    // usage.
    if (options->help) {
        Report(kUsage, ReportKind::Information);
        return kExitSuccess;
    }
    if (options->version) {
        Report(VersionLine(), ReportKind::Information);
        return kExitSuccess;
    }
    // --send never opens a window; an error is reported only when the code is nonzero.
    if (options->send) {
        const int code = SendPortCommand(*options->send, &error);
        if (code != kExitSuccess) {
            Report("VekUtility: " + error + "\n", ReportKind::Failure);
        }
        return code;
    }
    if (!options->workDir.empty()) {
        std::error_code ec;
        // Made absolute so that a later change of the current directory does not move it; if that
        // fails, the given text is used as it stands.
        const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(options->workDir), ec);
        SetProgramFolder(ec ? std::filesystem::path(options->workDir) : folder);
    }
    return RunWindow(*options);
}
