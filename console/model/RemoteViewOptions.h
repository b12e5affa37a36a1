#pragma once
// The shadow and remote-control options as the program holds them.
#include <cstdint>
#include <functional>

// The shadow and remote-control options under "Settings".
struct CRemoteViewOptions
{
    int interactiveShadow = 1;
    int scaleShadow = 1;
    int colorDepth = 8;
    int width = 1024;
    int height = 768;
    uint8_t customMode = 0;
    uint8_t fullScreen = 0;
    uint8_t accessDrives = 0;
    uint8_t autoLogin = 0;
    uint8_t connectToConsole = 0;

    void Read();
    void WriteRemoteControl() const;
};

// The program installs the options it holds at its start and removes them at its end.
void InstallRemoteViewOptions(std::function<CRemoteViewOptions()> held);
// The settings read at the program's start; read now where no program runs.
CRemoteViewOptions RemoteViewOptions();
