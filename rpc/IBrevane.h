#pragma once
// The methods consoles and scripts call on the server, with the HRESULT as result and the out
// values as reference parameters. Texts are byte strings; a string array is a vector. The server
// object implements it, and so does the client library, so a caller sees the same interface on
// both ends. A method that does not run to the end (a refused right, a server that is not ready)
// leaves its out values as they were.
#include "platform/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

class IBrevane
{
public:
    virtual ~IBrevane() = default;

    // IBrevane30
    virtual HRESULT SqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags, std::string& results,
                             int32_t& retcode) = 0;
    virtual HRESULT LoadTableList(std::vector<std::string>& tables, uint8_t includetemporary) = 0;
    virtual HRESULT RegisterForCallbacks(const std::string& table, int32_t cookie) = 0;
    virtual HRESULT UnregisterForCallbacks(const std::string& table, int32_t cookie) = 0;
    virtual HRESULT CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                                uint32_t collect) = 0;
    virtual HRESULT GetPermissions(std::vector<std::string>& permissions) = 0;
    virtual HRESULT upload_init(std::string& filename, uint32_t size, uint32_t& lastblock, int32_t& id) = 0;
    virtual HRESULT upload(int32_t id, uint32_t blocknum, const std::string& data, uint8_t& status) = 0;
    virtual HRESULT download_init(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id) = 0;
    virtual HRESULT download(int32_t id, uint32_t blocknum, std::string& data, uint8_t& status) = 0;
    virtual HRESULT GetConnectionCount(uint32_t& count) = 0;
    virtual HRESULT Version(int32_t& version) = 0;
    virtual HRESULT execute(const std::string& funcname, const std::string& inparams, std::string& result) = 0;
    virtual HRESULT GetLastErrorMsg(std::string& msg) = 0;
    virtual HRESULT SqlQueries(const std::vector<std::string>& queries, const std::string& vars, int32_t& retcode) = 0;
    virtual HRESULT HistorySqlQuery(const std::string& query, uint8_t usetransaction, uint8_t flags,
                                    std::string& results, int32_t& retcode) = 0;
    virtual HRESULT RefreshTree() = 0;
    virtual HRESULT LoadHistoryTableList(std::vector<std::string>& tables, uint8_t includetemporary) = 0;
    virtual HRESULT GetComUserName(std::string& username) = 0;
    virtual HRESULT HistorySqlQueries(const std::vector<std::string>& queries, const std::string& vars,
                                      int32_t& retcode) = 0;
    virtual HRESULT SqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                       int32_t& retcode) = 0;
    virtual HRESULT HistorySqlMultipleQueries(const std::vector<std::string>& queries, std::string& results,
                                              int32_t& retcode) = 0;

    // IBrevane31
    virtual HRESULT download_init2(std::string& filename, uint32_t& size, uint32_t& lastblock, int32_t& id,
                                   int32_t deleteafter) = 0;
    virtual HRESULT EvalTcl(const std::string& script, uint8_t flags, std::string& results, int32_t& retcode) = 0;

    // IBrevane41
    virtual HRESULT request_virtualobjectdata(uint32_t vcenterid, const std::string& datarequest,
                                              std::string& results) = 0;
};
