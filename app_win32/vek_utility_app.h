#pragma once

// The program: reads the command line, then either sends the port-number command to the running
// window (--send) or builds the main window and runs it until it is closed.
//
//   VekUtility [--advanced] [--work-dir DIR]
//   VekUtility --send "path,port"
class CVekUtilityApp {
public:
    // Returns the process exit code.
    int Run();
};
