#pragma once
// The console program: its per-user options, the server list, the document and the main frame,
// the caption and the status text, and the commands of the whole program.
#include "CommandTable.h"
#include "RemoteViewOptions.h"
#include "ServerInterface.h"

#include <memory>
#include <string>
#include <vector>

class CCorvisklineDoc;
class CMainFrame;

// The settings file shared with the server, when it exists but cannot be read: the text for the
// status bar, logged once; empty otherwise.
std::string SettingsFileProblem();
// "RegServer" or "UnregServer" after "-" or "/", in any case.
bool HasRegistrationSwitch(const std::vector<std::string>& arguments);

class CCorvisklineApp
{
public:
    CCorvisklineApp();
    ~CCorvisklineApp();
    CCorvisklineApp(const CCorvisklineApp&) = delete;
    CCorvisklineApp& operator=(const CCorvisklineApp&) = delete;

    // False: the program ends at once, without a window.
    bool InitInstance(const std::vector<std::string>& arguments);
    void ExitInstance();

    void SetStatusText(const std::string& text);
    void SetTitleText(const std::string& text);
    const std::string& GetTitleText() const { return m_title; }

    void ToggleInteractiveShadow();
    void ToggleScaleShadow();
    void ConnectOptions();

    CServerInterface& GetServers() { return m_servers; }
    CCorvisklineDoc& GetDocument() { return *m_document; }
    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CCommandTable& GetCommands() { return m_commands; }

    CRemoteViewOptions options;

private:
    void AddCommands();
    void PassShadowOptions();

    std::string m_title;
    CCommandTable m_commands;
    CServerInterface m_servers;
    std::unique_ptr<CCorvisklineDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
};

// The one application object, or null before it is made and after it is gone.
CCorvisklineApp* TheApp();
