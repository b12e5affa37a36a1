/*
 * Wraps each new client transport in a recorder, and keeps a plain pointer to it so that a test
 * can read the calls while the caller owns the object.
 */
#include "RecordedTransportFactory.h"

#include "GrpcTransport.h"

CRecordedTransportFactory::CRecordedTransportFactory() { SetTransportFactory(this); }

CRecordedTransportFactory::~CRecordedTransportFactory() { SetTransportFactory(nullptr); }

std::shared_ptr<IBrevaneTransport> CRecordedTransportFactory::Create()
{
    CBrevaneClientOptions options = ConsoleClientOptions();
    options.knownServersFile = known.File("known_servers");
    auto recording = std::make_shared<CRecordingTransport>(std::make_unique<CGrpcTransport>(options));
    made.push_back(recording.get());
    return recording;
}
