/*
 * Passes the state on and keeps systemd's socket variable for later calls.
 */
#include "ServiceNotify.h"

#include <systemd/sd-daemon.h>

void NotifyServiceManager(const std::string& state) { sd_notify(0, state.c_str()); }
