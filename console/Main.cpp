// corviskline: the console's main window. "--config FILE" names the machine-wide settings file
// the console shares with the server; "-RegServer" and "-UnregServer" end at once.
#include "CorvisklineApp.h"
#include "FeatureWindows.h"
#include "QtPrompts.h"
#include "platform/Settings.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetDefaultUserPrompts(QtPrompts());
    RegisterFeatureWindows();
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
    if (const std::string problem = SettingsFileProblem(); !problem.empty()) app.SetStatusText(problem);
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
