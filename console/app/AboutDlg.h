#pragma once
// The About box (100): the release's version, service pack, build and date.
#include <string>

class QWidget;

// "Corviskline <version>", the caption's fixed part.
std::string ReleaseCaption();
int ShowAboutBox(QWidget* parent);
