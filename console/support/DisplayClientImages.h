#pragma once
// How display-client lists show their entries: a picture per kind, with an override mark where
// the edited object gives that display client settings of its own, and the arrow icons of the
// list buttons.
#include "ImageList.h"

#include <cstdint>
#include <string>

class CNodeConfiguration;

// The kind images (bitmaps 160, 327, 652, 687, 728, 729, 727, 767 and 781), 20 pixels wide for
// display clients and 1 pixel wide for terminal servers, so that no picture shows there.
CImageList MakeDisplayClientImages(bool displayClients);
// The image of a `GroupType` (exact, case-sensitive), with or without the override mark.
int DisplayClientImage(const std::string& groupType, bool overridden);
// A row of the display client other than "Workstations", or with "Workstations" too.
bool HasDisplayClientOverrides(CNodeConfiguration& config, int64_t id, bool countWorkstations);
// Icons 315-318: down, up, remove, add; drawn once.
void RegisterArrowIcons();
