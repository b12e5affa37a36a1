/*
 * Feeds one message to the decoder that its flags and code select, then passes some of the streams
 * found inside to their own parsers. The fuzz targets call it with messages made from arbitrary
 * bytes, so a refused decode is a normal outcome and simply ends the call. What counts is that
 * decoding finishes and that, where checked, the decoded sizes stay within the message length.
 */
#pragma once
// Every decoder of the partner-server requests over one received message, as the link would
// choose it by code, with the byte streams the blocks carry.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "SqlQuery.h"
#include "SqlVariableArray.h"
#include "SyncMessageCodes.h"
#include "SyncOutcome.h"
#include "SyncPayload.h"
#include "SyncRequests.h"
#include "TerminalMonitorMsg.h"

inline void DecodeEverything(const TerminalMonitorMsg& message, uint32_t peerVersion)
{
    // The flag is tested before the code because an answer can carry its request's code: a file
    // answer also has SYNC_MSG_GET_FILE, but its payload is laid out as an answer.
    if (message.GetFlags() & kSyncResponse)
    {
        // An answer: the index, the result, then how the request ended.
        CSyncPayloadReader reader(message);
        // The reader moves forward with each call, so these two results are dropped but the calls
        // are needed to reach the outcome.
        reader.U32();
        reader.Block();
        const SyncOutcome outcome = ReadOutcome(reader);
        FUZZ_CHECK(outcome.errorText.size() <= message.GetLength());
        return;
    }
    switch (message.GetCode())
    {
    case SYNC_MSG_SUBMIT_QUERY:
    case SYNC_MSG_SUBMIT_HISTORY_QUERY:
    {
        SyncQueryRequest request;
        // A refusal stops here, so the stream parser runs only on bytes from a request that
        // decoded.
        if (!DecodeQueryRequest(message, peerVersion, request)) return;
        FUZZ_CHECK(request.queryStream.size() <= message.GetLength());
        CSqlQuery query;
        query.FromBytes(request.queryStream);
        return;
    }
    case SYNC_MSG_SUBMIT_QUERIES:
    case SYNC_MSG_SUBMIT_HISTORY_QUERIES:
    {
        SyncQueriesRequest request;
        if (!DecodeQueriesRequest(message, peerVersion, request)) return;
        FUZZ_CHECK(request.statements.size() <= message.GetLength());
        CSqlVariableArray variables;
        variables.FromBytes(request.variablesStream);
        return;
    }
    case SYNC_MSG_SUBMIT_MULTIPLE_QUERIES:
    case SYNC_MSG_SUBMIT_MULTIPLE_HISTORY_QUERIES:
    {
        SyncMultipleRequest request;
        DecodeMultipleRequest(message, peerVersion, request);
        return;
    }
    case SYNC_MSG_SUBMIT_TCL:
    {
        SyncTclRequest request;
        DecodeTclRequest(message, peerVersion, request);
        return;
    }
    case SYNC_MSG_SEND_FILE:
    {
        SyncSendFileRequest request;
        if (DecodeSendFileRequest(message, request)) FUZZ_CHECK(request.content.size() <= message.GetLength());
        return;
    }
    case SYNC_MSG_GET_FILE:
    {
        SyncGetFileRequest request;
        DecodeGetFileRequest(message, request);
        return;
    }
    case SYNC_MSG_DELETE_FILE:
    {
        SyncDeleteFilesRequest request;
        DecodeDeleteFilesRequest(message, request);
        return;
    }
    case SYNC_MSG_SEND_CALLBACKS:
    {
        SyncCallbacksRequest request;
        if (!DecodeCallbacksRequest(message, request)) return;
        CDataTable changes;
        changes.FromBuffer(request.changeStream);
        return;
    }
    case SYNC_MSG_COLLECT_DATA:
    {
        SyncCollectDataRequest request;
        DecodeCollectDataRequest(message, request);
        return;
    }
    case SYNC_MSG_START_SYNC:
    case SYNC_MSG_REPLAY_NOTICE: DecodeReplayFlag(message); return;
    default:
    {
        // Election claims, versions, encryption offers and answers: plain numbers.
        CSyncPayloadReader reader(message);
        // Codes with no case of their own land here too, even with an empty payload:
        // SyncPayloadFuzz makes one from a three-byte input, and all three reads are still tried.
        reader.U32();
        reader.Double();
        reader.Text(true);
        return;
    }
    }
}
