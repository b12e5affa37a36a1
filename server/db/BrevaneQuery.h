#pragma once
// The query with which the server reads and writes its databases: a statement run on a database
// thread on behalf of a user with a rights mask, offered to the synchronisation partner when
// asked, and replicated to the partners after a change on the master when allowed.
#include "SqlThreadedQuery.h"
#include "TablePolicy.h"

#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;

class CBrevaneQuery : public CSqlThreadedQuery
{
public:
    CBrevaneQuery() = default;

    // Keeps UserName and Replicate; clears the forwarding flags and the replicable mark and gives
    // back every right.
    void Reset() override;

    // Runs on the given thread (finalising the statement on a thread it ran on before).
    int ExecuteOn(CDBThread& thread, CDataTable* result);
    int Execute(CDBThread& thread) { return ExecuteOn(thread, nullptr); }
    int ExecuteInto(CDBThread& thread, CDataTable& result) { return ExecuteOn(thread, &result); }
    int ExecuteHistory(CDBThread& thread) { return ExecuteOn(thread, nullptr); }
    int ExecuteHistoryInto(CDBThread& thread, CDataTable& result) { return ExecuteOn(thread, &result); }
    // A prepared statement is kept from the last run.
    bool HoldsStatement() const { return m_stmt != nullptr; }
    // On the thread, before a run that starts the text. The authorizer decided while the kept
    // statement was prepared, under its caller's rights and bounds: it serves the same text under
    // the same rights and bounds only, and is finalised otherwise. The replicable mark its
    // preparation gave, or true when none is kept.
    bool KeptStatementFor(int64_t rightsMask, bool bounded);
    // On the thread, after a run of the whole text: its statement is kept with the run's mark when
    // it is the whole text, and finalised otherwise.
    void KeepStatement(bool replicable);

    // Written by the database thread for each run: every statement of the text touches only
    // tables whose changes may go to the partner servers.
    bool Replicable = false;
    int64_t RightsMask = kAllRights;
    std::string UserName;
    // Off the master, offer the query to the master first.
    bool ForwardToMaster = false;
    // A change on the master may be replicated.
    bool Replicate = true;
    // Offer the query to the partner even on the master.
    bool ForwardAlways = false;

private:
    // The kept statement's: what it was prepared under, and its replicable mark.
    int64_t m_statementRights = kAllRights;
    bool m_statementBounded = false;
    bool m_statementReplicable = true;
};
