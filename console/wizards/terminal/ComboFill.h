#pragma once
// Refilling the video-mode lists of the video pages.
#include <string>
#include <vector>

class QComboBox;

// Refills the list with each text once and selects the wanted one without regard to case, else
// the first; the text selected.
std::string FillComboKeeping(QComboBox& combo, const std::vector<std::string>& texts, const std::string& wanted);
