// The window tests need a QApplication on the main thread; they run on Qt's offscreen platform
// against a fake sysfs tree and device folder of their own.
#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Set before any thread starts: discovery and port opening read them on every call.
    const fs::path root = fs::temp_directory_path() / ("vek-app-tests-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(root / "sys", ec);
    fs::create_directories(root / "dev", ec);
    ::setenv("VEK_SYSFS_ROOT", (root / "sys").c_str(), 1);
    ::setenv("VEK_DEV_DIR", (root / "dev").c_str(), 1);
    ::unsetenv("VEK_SCREENSHOT_DIR");

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::remove_all(root, ec);
    return result;
}
