#pragma once
// Tells systemd about the service's state (sd_notify); nothing happens outside a notify service.
#include <string>

void NotifyServiceManager(const std::string& state);
