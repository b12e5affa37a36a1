#pragma once
// The connection options of a remote-desktop session (dialog 358): screen size or full screen,
// colour depth, auto-login, local drives and the console session. A custom size is checked
// before the dialog closes.
class QWidget;

class CRemoteControlOptions
{
public:
    explicit CRemoteControlOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CRemoteControlOptions() = default;
    int DoModal();

    int width = 0;
    int height = 0;
    bool customMode = false;
    bool fullScreen = false;
    int colorDepth = 16;
    bool autoLogin = false;
    bool accessDrives = false;
    bool connectToConsole = false;

private:
    QWidget* m_parent;
};
