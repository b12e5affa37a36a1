#pragma once
// The shadow and remote-control options as the program holds them.
#include "CorvisklineApp.h"

// The settings read at the program's start; read now where no program runs.
CRemoteViewOptions RemoteViewOptions();
