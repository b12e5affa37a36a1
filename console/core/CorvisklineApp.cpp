/*
 * Starts and ends the console and carries out its program-wide commands. InitInstance reads the
 * options, then makes the document, the command table and the frame in that order, and
 * ExitInstance takes down the frame, the document and the servers. Other code reaches the object
 * through TheApp, or through the two callbacks that the constructor installs for status text and
 * remote view options. A command changes `options`, stores the new values and, for the shadow
 * switches, hands them to the right pane.
 */
#include "CorvisklineApp.h"

#include "AboutDlg.h"
#include "ConsoleLog.h"
#include "ConsoleSettings.h"
#include "LocalTimeFormat.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "MainFrame.h"
#include "RemoteControlOptions.h"
#include "StatusLine.h"
#include "StringEx.h"
#include "platform/UniqueFd.h"
#include "UserPrompts.h"
#include "platform/Settings.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

CCorvisklineApp* g_app = nullptr;

}  // namespace

CCorvisklineApp* TheApp() { return g_app; }

std::string SettingsFileProblem()
{
    const std::string path = GetSettingsPath();
    const CUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char byte = 0;
    // Opening alone proves too little: a directory opens read-only, but its read fails. An empty
    // file reads 0 bytes and counts as readable.
    if (file.Get() >= 0 && read(file.Get(), &byte, 1) >= 0) return {};
    // A file that does not exist yet is the normal first start, not a problem.
    if (file.Get() < 0 && errno == ENOENT) return {};
    // Lives as long as the process, so repeated calls keep returning the text but add no further
    // log lines.
    static bool logged = false;
    if (!logged) ConsoleLog().LogAlways("The settings file %s cannot be read; the defaults apply", path.c_str());
    logged = true;
    return "Settings file " + path + " cannot be read";
}

bool HasRegistrationSwitch(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        // Exactly one leading character is dropped: "/regserver" matches, while "--RegServer"
        // leaves "-RegServer" and does not.
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) continue;
        const std::string word = argument.substr(1);
        if (EqualNoCase(word, "RegServer") || EqualNoCase(word, "UnregServer")) return true;
    }
    return false;
}

CCorvisklineApp::CCorvisklineApp()
{
    g_app = this;
    InstallStatusLine([this](const std::string& text) { SetStatusText(text); });
    // The lambda returns by value, so each call gets a copy of the options as they are at that
    // moment.
    InstallRemoteViewOptions([this] { return options; });
}

CCorvisklineApp::~CCorvisklineApp()
{
    // Runs while the callbacks and g_app still stand, because the windows being destroyed may use
    // them. The callbacks hold `this` and must be gone before the members are.
    ExitInstance();
    InstallRemoteViewOptions(nullptr);
    InstallStatusLine(nullptr);
    g_app = nullptr;
}

bool CCorvisklineApp::InitInstance(const std::vector<std::string>& arguments)
{
    // The program registers nothing: both switches only end it.
    if (HasRegistrationSwitch(arguments)) return false;
    WriteProfileString("Startup", "LastRun", FormatLocalTime("%x %X", std::time(nullptr)));
    options.Read();
    m_document = std::make_unique<CCorvisklineDoc>();
    AddCommands();
    m_frame = std::make_unique<CMainFrame>(*this);
    m_frame->show();
    SetTitleText("");
    return true;
}

void CCorvisklineApp::ExitInstance()
{
    // Dependants go first: the document outlives the frame, and the servers outlive both. A second
    // call finds null pointers and does no harm.
    m_frame.reset();
    m_document.reset();
    m_servers.RemoveAll();
}

void CCorvisklineApp::SetStatusText(const std::string& text)
{
    if (m_frame) m_frame->SetStatusText(text);
}

void CCorvisklineApp::SetTitleText(const std::string& text)
{
    // Kept even without a frame, so GetTitleText answers either way; only the window caption needs
    // the frame.
    m_title = text;
    if (!m_frame) return;
    const std::string caption = text.empty() ? ReleaseCaption() : ReleaseCaption() + " - " + text;
    m_frame->setWindowTitle(QString::fromStdString(caption));
}

void CCorvisklineApp::PassShadowOptions()
{
    if (m_frame) m_frame->GetRightPane().SetShadowOptions(options.interactiveShadow != 0, options.scaleShadow != 0);
}

void CCorvisklineApp::ToggleInteractiveShadow()
{
    options.interactiveShadow = options.interactiveShadow ? 0 : 1;
    WriteProfileInt("Settings", "InteractiveShadow", options.interactiveShadow);
    PassShadowOptions();
}

void CCorvisklineApp::ToggleScaleShadow()
{
    options.scaleShadow = options.scaleShadow ? 0 : 1;
    WriteProfileInt("Settings", "ScaleShadow", options.scaleShadow);
    PassShadowOptions();
}

void CCorvisklineApp::ConnectOptions()
{
    CRemoteControlOptions dialog(m_frame.get());
    dialog.colorDepth = options.colorDepth;
    dialog.width = options.width;
    dialog.height = options.height;
    dialog.customMode = options.customMode;
    dialog.fullScreen = options.fullScreen;
    dialog.accessDrives = options.accessDrives;
    dialog.autoLogin = options.autoLogin;
    dialog.connectToConsole = options.connectToConsole;
    // The dialog works on its own copies, so leaving it other than by OK changes neither the
    // options nor the stored settings.
    if (dialog.DoModal() != IDOK) return;
    options.colorDepth = dialog.colorDepth;
    options.width = dialog.width;
    options.height = dialog.height;
    options.customMode = dialog.customMode;
    options.fullScreen = dialog.fullScreen;
    options.accessDrives = dialog.accessDrives;
    options.autoLogin = dialog.autoLogin;
    options.connectToConsole = dialog.connectToConsole;
    options.WriteRemoteControl();
}

void CCorvisklineApp::AddCommands()
{
    // The commands capture `this` and look up m_frame when they run, since the frame does not
    // exist yet at this point. The state lambdas read `options` on each call and so follow a
    // toggle without an update step.
    m_commands.Add(32825, "&Interactive Shadow", [this] { ToggleInteractiveShadow(); },
                   [this] { return CCommandState{true, options.interactiveShadow != 0}; });
    m_commands.Add(32829, "&Scaled to Window", [this] { ToggleScaleShadow(); },
                   [this] { return CCommandState{true, options.scaleShadow != 0}; });
    m_commands.Add(32834, "&Connect Options", [this] { ConnectOptions(); });
    m_commands.Add(57664, "&About Corviskline...", [this] { ShowAboutBox(m_frame.get()); });
}
