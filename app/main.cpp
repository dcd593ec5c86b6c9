#include "app/vek_utility_app.h"

// Builds the application object and returns its run's exit code.
int main(int argc, char** argv)
{
    CVekUtilityApp app;
    return app.Run(argc, argv);
}
