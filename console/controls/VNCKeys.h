#pragma once
// The keys of the shadow viewer: the window-menu commands' keysym sequences and the keysym of a
// key the user types into the viewer.
#include <cstdint>
#include <utility>
#include <vector>

class QKeyEvent;

// (keysym, down) in order for 113, 114 and 117 to 120; empty for any other command.
std::vector<std::pair<uint32_t, bool>> ShadowCommandKeys(int command);
// 0 for a key without an X keysym.
uint32_t KeysymOf(const QKeyEvent& event);
