/*
 * Wraps each call of the server interface in the same shape and passes it to Route. A wrapper
 * gives Route the call's name with a function that formats its inputs, a list of named pointers to
 * its out values, and a lambda that makes the real call on the interface Route supplies. Inputs
 * are formatted only when that function is invoked, and the out values can be read through the
 * pointers after the call has filled them. The wrapper returns Route's HRESULT unchanged.
 */
#include "CallTransport.h"

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// Joins the parts into one text when the returned function runs, not when it is made. The part
// functions are copied into it, but a Text or List part still refers to the caller's value, so the
// function must not be used after the wrapper returns.
template <class... Parts>
std::function<std::string()> Arguments(Parts... parts)
{
    return [=] {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + parts()), ...);
        return text;
    };
}

// Holds a reference, which spares a copy of long queries and data blocks but needs the string to
// outlive the function. A temporary must not be passed.
auto Text(const std::string& value)
{
    return [&value] { return QuoteText(value); };
}
// Holds the number itself. Widening to 64 bits lets a uint8_t print as digits rather than a
// character, and keeps a large uint32_t positive.
auto Int(int64_t value)
{
    return [value] { return Number(value); };
}
// Refers to the caller's vector as Text does to its string, so the same lifetime rule applies.
auto List(const std::vector<std::string>& value)
{
    return [&value] { return FormatList(value); };
}

}  // namespace

// The inputs are listed twice, once for the text and once in the lambda, and both must follow the
// interface's order. Out values appear only in the second list and the lambda.
HRESULT CCallTransport::SqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags,
                                 std::string& results, int32_t& retcode)
{
    return Route({"SqlQuery", Arguments(Text(query), Int(usetransaction), Int(flags))},
                 {{"results", &results}, {"retcode", &retcode}},
                 [&](IBrevane& b) { return b.SqlQuery(query, usetransaction, flags, results, retcode); });
}

HRESULT CCallTransport::HistorySqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags,
                                        std::string& results, int32_t& retcode)
{
    // The name text and the method called in the lambda are not tied together by the compiler, so
    // both have to change when a wrapper is copied for another call.
    return Route({"HistorySqlQuery", Arguments(Text(query), Int(usetransaction), Int(flags))},
                 {{"results", &results}, {"retcode", &retcode}},
                 [&](IBrevane& b) { return b.HistorySqlQuery(query, usetransaction, flags, results, retcode); });
}

// The out value comes first in this signature, yet only includetemporary is an input and appears
// in the argument text.
HRESULT CCallTransport::LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    return Route({"LoadTableList", Arguments(Int(includetemporary))}, {{"tables", &tables}},
                 [&](IBrevane& b) { return b.LoadTableList(tables, includetemporary); });
}

HRESULT CCallTransport::LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary)
{
    return Route({"LoadHistoryTableList", Arguments(Int(includetemporary))}, {{"tables", &tables}},
                 [&](IBrevane& b) { return b.LoadHistoryTableList(tables, includetemporary); });
}

// There are no out values, so the second list is empty and the HRESULT is the whole answer.
HRESULT CCallTransport::RegisterForCallbacks(const std::string& table, int32_t cookie)
{
    return Route({"RegisterForCallbacks", Arguments(Text(table), Int(cookie))}, {},
                 [&](IBrevane& b) { return b.RegisterForCallbacks(table, cookie); });
}

HRESULT CCallTransport::UnregisterForCallbacks(const std::string& table, int32_t cookie)
{
    return Route({"UnregisterForCallbacks", Arguments(Text(table), Int(cookie))}, {},
                 [&](IBrevane& b) { return b.UnregisterForCallbacks(table, cookie); });
}

HRESULT CCallTransport::CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                                    uint32_t collect)
{
    return Route({"CollectData", Arguments(Text(servername), Text(table), Int(cookie), Int(collect))}, {},
                 [&](IBrevane& b) { return b.CollectData(servername, table, cookie, collect); });
}

HRESULT CCallTransport::GetPermissions(std::vector<std::string>& permissions)
{
    // Without inputs the argument formatter is left empty instead of being built by Arguments.
    return Route({"GetPermissions", {}}, {{"permissions", &permissions}},
                 [&](IBrevane& b) { return b.GetPermissions(permissions); });
}

HRESULT CCallTransport::upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id)
{
    // filename is both input and output. The copy keeps the name as the caller gave it, so the
    // argument text stays right even if it is formatted after the call has replaced filename.
    const std::string given = filename;
    return Route({"upload_init", Arguments(Text(given), Int(size))},
                 {{"filename", &filename}, {"lastblock", &lastblock}, {"id", &id}},
                 [&](IBrevane& b) { return b.upload_init(filename, size, lastblock, id); });
}

HRESULT CCallTransport::upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status)
{
    // The block is referred to, not copied, so its text is built only if the arguments are asked
    // for.
    return Route({"upload", Arguments(Int(id), Int(blocknum), Text(data))}, {{"status", &status}},
                 [&](IBrevane& b) { return b.upload(id, blocknum, data, status); });
}

HRESULT CCallTransport::download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id)
{
    // Copied for the same reason as in upload_init; size is purely an out value here, so it is
    // listed with the results and not with the arguments.
    const std::string given = filename;
    return Route({"download_init", Arguments(Text(given))},
                 {{"filename", &filename}, {"size", &size}, {"lastblock", &lastblock}, {"id", &id}},
                 [&](IBrevane& b) { return b.download_init(filename, size, lastblock, id); });
}

HRESULT CCallTransport::download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                                       int32_t deleteafter)
{
    // The local copy lives until Route returns, which is long enough for the formatter that refers
    // to it.
    const std::string given = filename;
    return Route({"download_init2", Arguments(Text(given), Int(deleteafter))},
                 {{"filename", &filename}, {"size", &size}, {"lastblock", &lastblock}, {"id", &id}},
                 [&](IBrevane& b) { return b.download_init2(filename, size, lastblock, id, deleteafter); });
}

HRESULT CCallTransport::download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status)
{
    // The block's contents come back through data, so the arguments hold just the id and block
    // number.
    return Route({"download", Arguments(Int(id), Int(blocknum))}, {{"data", &data}, {"status", &status}},
                 [&](IBrevane& b) { return b.download(id, blocknum, data, status); });
}

HRESULT CCallTransport::GetConnectionCount(uint32_t& count)
{
    return Route({"GetConnectionCount", {}}, {{"count", &count}},
                 [&](IBrevane& b) { return b.GetConnectionCount(count); });
}

HRESULT CCallTransport::Version(int32_t& version)
{
    return Route({"Version", {}}, {{"version", &version}}, [&](IBrevane& b) { return b.Version(version); });
}

// Both the function name and its parameters are quoted as text; inparams is passed on as it is,
// without being parsed here.
HRESULT CCallTransport::execute(const std::string& funcname, const std::string& inparams, std::string& result)
{
    return Route({"execute", Arguments(Text(funcname), Text(inparams))}, {{"result", &result}},
                 [&](IBrevane& b) { return b.execute(funcname, inparams, result); });
}

// Goes through Route like any other call, and the message arrives in msg while the HRESULT tells
// only how this call itself went.
HRESULT CCallTransport::GetLastErrorMsg(std::string& msg)
{
    return Route({"GetLastErrorMsg", {}}, {{"msg", &msg}}, [&](IBrevane& b) { return b.GetLastErrorMsg(msg); });
}

HRESULT CCallTransport::GetComUserName(std::string& username)
{
    return Route({"GetComUserName", {}}, {{"username", &username}},
                 [&](IBrevane& b) { return b.GetComUserName(username); });
}

// The query list is formatted as one argument, followed by vars. No result text is returned, only
// retcode.
HRESULT CCallTransport::SqlQueries(const std::vector<std::string>& queries, const std::string& vars, int32_t& retcode)
{
    return Route({"SqlQueries", Arguments(List(queries), Text(vars))}, {{"retcode", &retcode}},
                 [&](IBrevane& b) { return b.SqlQueries(queries, vars, retcode); });
}

HRESULT CCallTransport::HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                                          int32_t& retcode)
{
    return Route({"HistorySqlQueries", Arguments(List(queries), Text(vars))}, {{"retcode", &retcode}},
                 [&](IBrevane& b) { return b.HistorySqlQueries(queries, vars, retcode); });
}

// Unlike SqlQueries this takes no vars and also hands back a results text.
HRESULT CCallTransport::SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                           int32_t& retcode)
{
    return Route({"SqlMultipleQueries", Arguments(List(queries))}, {{"results", &results}, {"retcode", &retcode}},
                 [&](IBrevane& b) { return b.SqlMultipleQueries(queries, results, retcode); });
}

HRESULT CCallTransport::HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                                  int32_t& retcode)
{
    return Route({"HistorySqlMultipleQueries", Arguments(List(queries))},
                 {{"results", &results}, {"retcode", &retcode}},
                 [&](IBrevane& b) { return b.HistorySqlMultipleQueries(queries, results, retcode); });
}

HRESULT CCallTransport::RefreshTree()
{
    // Neither inputs nor out values exist, so both slots are empty.
    return Route({"RefreshTree", {}}, {}, [&](IBrevane& b) { return b.RefreshTree(); });
}

// The script is passed as text, and flags prints as a number although it is a single byte.
HRESULT CCallTransport::EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode)
{
    return Route({"EvalTcl", Arguments(Text(script), Int(flags))}, {{"results", &results}, {"retcode", &retcode}},
                 [&](IBrevane& b) { return b.EvalTcl(script, flags, results, retcode); });
}

HRESULT CCallTransport::request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest,
                                                  std::string& results)
{
    // vcenterid is unsigned and fits the 64-bit Int without changing sign, so the text shows the
    // same number the call receives.
    return Route({"request_virtualobjectdata", Arguments(Int(vcenterid), Text(datarequest))},
                 {{"results", &results}},
                 [&](IBrevane& b) { return b.request_virtualobjectdata(vcenterid, datarequest, results); });
}
