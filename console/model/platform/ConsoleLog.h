#pragma once
// The console's own log file: $XDG_STATE_HOME (else ~/.local/state)/Halvorix/Corviskline, one
// file an hour.
#include "LogFile.h"

CLogFile& ConsoleLog();
