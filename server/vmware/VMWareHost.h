#pragma once
// What the VMware manager and its vCenter threads need from the server around them: the name-server
// setting, the change-listener registry and the vCenter client. The server core gives the real
// ones; tests give their own client.
#include "VimPorts.h"
#include "platform/Message.h"

#include <memory>
#include <string>

class CMessageQueue;

class IVMWareHost
{
public:
    virtual ~IVMWareHost() = default;
    // The server configuration names a name server: vCenter servers are reached by name.
    virtual bool HasNameServer() = 0;
    // Each change of the table is posted to the window as `message` with a dbchanged_data the
    // receiver deletes.
    virtual void RegisterChanges(const std::shared_ptr<CMessageQueue>& window, UINT message,
                                 const std::string& table) = 0;
    virtual void UnregisterChanges(const CMessageQueue* window) = 0;
    // Null when no client can be made.
    virtual std::unique_ptr<IVimServer> CreateClient() = 0;
};
