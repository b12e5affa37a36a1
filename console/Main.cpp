// corviskline: the console's main window. "--config FILE" names the machine-wide settings file
// the console shares with the server; "-RegServer" and "-UnregServer" end at once.
#include "ConsoleLog.h"
#include "CorvisklineApp.h"
#include "platform/Settings.h"

#include <QApplication>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings file that exists but cannot be read: logged once, and shown in the status bar.
std::string CheckSettingsFile()
{
    const std::string path = GetSettingsPath();
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), R_OK) == 0) return {};
    ConsoleLog().LogAlways("The settings file %s cannot be read; the defaults apply", path.c_str());
    return "Settings file " + path + " cannot be read";
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::vector<std::string> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) {
        if (given[i] == "--config" && i + 1 < given.size()) {
            SetSettingsPath(given[++i].toStdString());
            continue;
        }
        arguments.push_back(given[i].toStdString());
    }
    CCorvisklineApp app;
    if (!app.InitInstance(arguments)) return 0;
    if (const std::string problem = CheckSettingsFile(); !problem.empty()) app.SetStatusText(problem);
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
