#pragma once
// The main frame's status text for the layers below the application, which installs the hook at
// its start and removes it at its end; without one the text goes nowhere.
#include <functional>
#include <string>

void InstallStatusLine(std::function<void(const std::string&)> show);
void ShowStatusText(const std::string& text);
