#pragma once
// The steps of a test that adds a server to the program through the frame's command.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CCorvisklineApp;
class CScriptedPrompts;
class QDialog;

// Fills the dialog's edits by control id and presses OK; the result is the dialog's.
std::function<int(QDialog&)> FillAndConfirm(std::vector<std::pair<int, std::string>> fields);
// Takes out of the list the servers the program started with (with nothing saved, this
// computer), before a tick connects them.
void ForgetSavedServers(CCorvisklineApp& app);
// "Add Corviskline Server" with the address, logged on as root, its certificate taken; the
// servers the program started with are forgotten first.
bool AddServerAsRoot(CCorvisklineApp& app, CScriptedPrompts& prompts, const std::string& address);
