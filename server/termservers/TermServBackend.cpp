#include "TermServBackend.h"

#include <mutex>

#include "UnavailableBackend.h"

namespace
{
std::mutex g_factoryMutex;
TermServBackendFactory g_factory;
}  // namespace

TermServBackend MakeUnavailableBackend()
{
    auto ports = std::make_shared<CUnavailableBackend>();
    return {ports, ports, ports, [] {}};
}

void SetTermServBackendFactory(TermServBackendFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

TermServBackend MakeTermServBackend()
{
    TermServBackendFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        factory = g_factory;
    }
    return factory ? factory() : MakeUnavailableBackend();
}
