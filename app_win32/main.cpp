/*
 * Builds the application object and returns its Run result as the exit code.
 */
#include <windows.h>

#include "app_win32/vek_utility_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    CVekUtilityApp app;
    return app.Run();
}
