#pragma once
// The settings of the partner-server links, read at each use.
#include <cstdint>
#include <string>

// "SyncKey128" and "SyncKey256": the keys of the encryption offer's two key sizes. A value of
// another length than 16 or 32 characters is logged and the default kept.
std::string GetSyncKey(int keySize);
// "SyncMaxPayload": the largest payload a peer may announce, in bytes (default 1 GiB).
int GetSyncMaxPayload();
// "SyncPeerPort": the port outgoing links connect to (default 2031).
uint16_t GetSyncPeerPort();
// "TerminalBindAddress" when it is one address: the address outgoing links connect from, so the
// peer sees the address it lists. Empty otherwise.
std::string GetSyncLocalAddress();
// "SyncRequestTimeout": how long a requester waits for the peer's answer, in ms (default 120000).
int GetSyncRequestTimeoutMs();
