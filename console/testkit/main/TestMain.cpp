// The main of every console test program: Qt without a display unless a test asks for one, and
// settings and temporary files in a private folder of this run, never the user's own.
#include "FeatureWindows.h"
#include "LsanSuppressions.h"
#include "QtPrompts.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// What the leak checker leaves out in every console test: system libraries only.
extern "C" const char* __lsan_default_suppressions() { return kLsanSuppressions; }

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string folder = (std::filesystem::temp_directory_path() / "corviskline-test-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 2;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directory(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        setenv(name, path.c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication application(argc, argv);
        SetDefaultUserPrompts(QtPrompts());
        RegisterFeatureWindows();
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
