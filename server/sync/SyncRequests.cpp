/*
 * Turns the payload of a partner's request into a plain struct, one decoder per kind of request.
 * Each decoder wraps the message in a CSyncPayloadReader and takes the fields in the order they
 * are sent, so the order of the assignments is the format itself. The reads are not checked one by
 * one: the reader is asked once at the end whether the payload was malformed. A request may
 * therefore be partly filled when false comes back, and its fields mean nothing then.
 */
#include "SyncRequests.h"

#include "SyncPayload.h"

namespace {

// The narrow mask is widened without a sign, so 0xFFFFFFFF becomes 4294967295 and not -1: an older
// peer cannot set rights above bit 31.
int64_t ReadRights(CSyncPayloadReader& reader, uint32_t peerVersion)
{
    // The width has to match what the peer sent, since the next field is read from wherever this
    // one ends.
    if (peerVersion >= 4) return static_cast<int64_t>(reader.U64());
    return static_cast<int64_t>(reader.U32());
}

// A journal place follows the items of a configuration change that carries one, and the place of
// its first acknowledger follows that of a replayed write.
template <typename Request>
void ReadJournalPlace(CSyncPayloadReader& reader, Request& request)
{
    // With nothing left the request keeps its defaults, so journalSeq 0 tells that no place was
    // sent.
    if (reader.Remaining() == 0) return;
    request.journalOrigin = reader.Text(false);
    request.journalSeq = reader.U64();
    // One place alone marks a change that was not replayed; journalSource then keeps its defaults.
    if (reader.Remaining() == 0) return;
    request.journalSource.origin = reader.Text(false);
    request.journalSource.seq = reader.U64();
}

}  // namespace

bool DecodeQueryRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncQueryRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.rightsMask = ReadRights(reader, peerVersion);
    request.userName = reader.Text(false);
    // Present because this end announces a version above 2.
    request.timeSlice = reader.U32();
    // The request holds only a view of the stream, so the bytes behind it must outlive its use.
    request.queryStream = reader.BlockText();
    ReadJournalPlace(reader, request);
    return !reader.IsMalformed();
}

bool DecodeQueriesRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncQueriesRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.rightsMask = ReadRights(reader, peerVersion);
    request.userName = reader.Text(true);
    request.statements = reader.TextList();
    request.variablesStream = reader.BlockText();
    ReadJournalPlace(reader, request);
    return !reader.IsMalformed();
}

bool DecodeMultipleRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncMultipleRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.rightsMask = ReadRights(reader, peerVersion);
    request.userName = reader.Text(true);
    request.tableCount = reader.U32();
    request.statements = reader.TextList();
    ReadJournalPlace(reader, request);
    return !reader.IsMalformed();
}

bool DecodeReplayFlag(const TerminalMonitorMsg& message)
{
    CSyncPayloadReader reader(message);
    const uint32_t flag = reader.U32();
    // Any value but 0 counts as set. A malformed payload gives false as well, so the caller cannot
    // tell it from a flag of 0.
    return !reader.IsMalformed() && flag != 0;
}

// No journal place is read for a script, and bytes after it are ignored.
bool DecodeTclRequest(const TerminalMonitorMsg& message, uint32_t peerVersion, SyncTclRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.rightsMask = ReadRights(reader, peerVersion);
    request.userName = reader.Text(false);
    request.script = reader.Text(false);
    return !reader.IsMalformed();
}

bool DecodeSendFileRequest(const TerminalMonitorMsg& message, SyncSendFileRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.name = reader.Text(true);
    request.type = reader.Text(true);
    // A span, not a copy of the file's bytes.
    request.content = reader.Block();
    return !reader.IsMalformed();
}

bool DecodeGetFileRequest(const TerminalMonitorMsg& message, SyncGetFileRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.name = reader.Text(true);
    return !reader.IsMalformed();
}

bool DecodeDeleteFilesRequest(const TerminalMonitorMsg& message, SyncDeleteFilesRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.userName = reader.Text(true);
    request.names = reader.TextList();
    return !reader.IsMalformed();
}

bool DecodeCallbacksRequest(const TerminalMonitorMsg& message, SyncCallbacksRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.databaseIndex = reader.U32();
    request.changeStream = reader.BlockText();
    return !reader.IsMalformed();
}

bool DecodeCollectDataRequest(const TerminalMonitorMsg& message, SyncCollectDataRequest& request)
{
    CSyncPayloadReader reader(message);
    request.index = reader.U32();
    request.serverName = reader.Text(true);
    request.tableName = reader.Text(true);
    request.cookie = reader.U32();
    request.collect = reader.U32();
    return !reader.IsMalformed();
}
