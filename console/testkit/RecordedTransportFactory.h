#pragma once
// Transports over the client library, each recorded, with a known-servers file of the test's own.
// Installs itself as the program's factory for its lifetime.
#include "RecordingTransport.h"
#include "ServerProcess.h"

#include <vector>

class CRecordedTransportFactory final : public ITransportFactory
{
public:
    CRecordedTransportFactory();
    ~CRecordedTransportFactory() override;
    CRecordedTransportFactory(const CRecordedTransportFactory&) = delete;
    CRecordedTransportFactory& operator=(const CRecordedTransportFactory&) = delete;

    std::shared_ptr<IBrevaneTransport> Create() override;

    CScratchDir known;
    // Every transport made, in order; each lives as long as its server holds it.
    std::vector<CRecordingTransport*> made;
};
