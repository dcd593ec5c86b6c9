#pragma once
#include <functional>

class CVekUtilitySheet;

// The program: reads the command line, then either sends the port-number command to the running
// window (--send) or builds the main window and runs it until it is closed.
//
//   VekUtility [--advanced] [--work-dir DIR]
//   VekUtility --send "path,port"
class CVekUtilityApp {
public:
    // Called with the window once it is made, before it is shown: the screenshot tool watches it
    // (tools/screenshots/). The program itself passes none.
    using WindowWatcher = std::function<void(CVekUtilitySheet&)>;

    // Returns the process exit code.
    int Run(int argc, char** argv, const WindowWatcher& watch = {});
};
