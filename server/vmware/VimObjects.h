#pragma once
// The objects the server hands out: machines, vApps, snapshots and scheduled tasks of one session.
#include "VimSoapClient.h"

#include <memory>

std::unique_ptr<IVimVirtualMachine> MakeVimVirtualMachine(std::shared_ptr<CVimSoapClient> client, VimMoRef ref);
std::unique_ptr<IVimVirtualApp> MakeVimVirtualApp(std::shared_ptr<CVimSoapClient> client, VimMoRef ref);
std::unique_ptr<IVimSnapshot> MakeVimSnapshot(std::shared_ptr<CVimSoapClient> client, VimMoRef ref);
std::unique_ptr<IVimScheduledTask> MakeVimScheduledTask(std::shared_ptr<CVimSoapClient> client, VimMoRef ref);
