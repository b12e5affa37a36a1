#pragma once
// The body of a shadow session's thread: up to three tries 250 ms apart to reach the terminal,
// the RFB handshake (no authentication, or VNC authentication with the "ShadowPassword"
// setting), then pictures in and input out until the terminal or a stop ends it.
#include "VNCShared.h"

#include <memory>

void RunVNCConnection(std::shared_ptr<CVNCShared> shared);
