#pragma once
// One server "plant" of a given version behind a scripted transport that answers the tree's reads
// from tables the test may change, a left view over it, and change batches delivered the way the
// server's events arrive: through the sink, as posted 1132 messages.
#include "ChangeTables.h"
#include "CorvisklineDoc.h"
#include "DataTable.h"
#include "LeftView.h"
#include "ScriptedTransport.h"
#include "ServerInterface.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A change row of the table.
ChangeRow Row(const std::string& table, int64_t rowkey, const std::string& operation, std::vector<std::string> data);
// The lines of a dump that mention a text.
std::string Lines(const std::string& dump, const std::string& text);

// A table from columns (name, type) and rows of texts.
CDataTable MakeTable(const std::vector<std::pair<std::string, int>>& columns, const std::vector<std::vector<std::string>>& rows);
// A properties answer: (object id, attribute, effective value) rows; the own value is the same.
CDataTable MakeProps(const char* idColumn, const std::vector<std::vector<std::string>>& rows);

// A table's rows as "column=value ...;" each, a parameter blob as its own rows in braces.
std::string RowsText(const CDataTable& table);
// The request of each call of the procedure, in that form.
std::vector<std::string> Requests(CScriptedTransport& transport, const std::string& procedure);

// The right names the server grants an account of the administrators' group.
std::vector<std::string> AdministratorRights();

class CTreeFixture
{
public:
    // The fixture's tables; version 12 lacks the workstation client, 11 and below are refused.
    explicit CTreeFixture(int version, bool showOnlyConnected = false, std::vector<std::string> rights = AdministratorRights());
    ~CTreeFixture();

    // The server in the list and the selector, selected, then connected.
    void Connect();
    // Answers again from the tables as they now are.
    void Script();
    // One batch of change rows through the event stream.
    void Inject(const std::vector<ChangeRow>& rows);
    void Deliver();
    std::string Dump() const;
    // Lock calls: every object free for this console (cookie 7) but those listed, which the
    // console with cookie 9 holds.
    void AnswerLocks(const std::vector<std::pair<std::string, int64_t>>& heldByOther = {});
    // The calls since the last ClearCalls, one a line.
    std::string CallLines() const;
    // Answers the statement that holds the fragment with the table, always.
    void Answer(const std::string& fragment, const CDataTable& table, const char* method = "SqlQuery");

    int version;
    std::vector<std::string> rights;
    // By the fragment of the statement or procedure that reads it.
    std::map<std::string, CDataTable> tables;
    CScriptedTransportFactory factory;
    CServerInterface servers;
    CCorvisklineDoc document;
    std::unique_ptr<CLeftView> view;
    CServer* server = nullptr;
    CScriptedTransport* transport = nullptr;
};

// Whether a call the transport took contains the fragment.
inline bool Called(CScriptedTransport& transport, const std::string& fragment)
{
    for (const std::string& call : transport.Calls())
        if (call.find(fragment) != std::string::npos) return true;
    return false;
}
