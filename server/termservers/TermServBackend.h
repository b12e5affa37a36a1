#pragma once
// The backend of one user of a terminal server (a monitor run, a listing call): the three ports it
// shares, and the abort that ends its blocked calls at once.
#include <functional>
#include <memory>

#include "NetSharePort.h"
#include "WmiPort.h"
#include "WtsPort.h"

struct TermServBackend
{
    std::shared_ptr<IWtsPort> wts;
    std::shared_ptr<INetSharePort> shares;
    std::shared_ptr<IWmiPort> wmi;
    std::function<void()> abort;
};

using TermServBackendFactory = std::function<TermServBackend()>;

// A backend that provides nothing: the library does not load (126), no share connects, no WMI
// connection is made.
TermServBackend MakeUnavailableBackend();

// The server installs the factory of its real backend; until then every backend is unavailable.
void SetTermServBackendFactory(TermServBackendFactory factory);
TermServBackend MakeTermServBackend();
