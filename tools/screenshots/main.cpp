#include "app/vek_utility_app.h"
#include "tools/screenshots/window_shots.h"

// VekUtility as it ships, watched by the screenshot tool (scripts/screenshots.sh): the same
// options, the same window, pictures saved into $VEK_SCREENSHOT_DIR.
int main(int argc, char** argv)
{
    CVekUtilityApp app;
    return app.Run(argc, argv, AttachScreenshots);
}
