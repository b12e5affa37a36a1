#pragma once
// A transport that answers from a script: by the call's whole text or by its method name alone,
// in the order the answers were given, each a number of times (-1: always). A call the script
// does not answer fails the test. Events and the stream's end are injected by the test, on a
// thread of their own as the client library's reader would deliver them.
#include "CallTransport.h"

#include <atomic>
#include <deque>
#include <mutex>

class CScriptedTransport final : public CCallTransport
{
public:
    // The reply as a script writes it: "0x00000000 version=13", or just "0".
    void Answer(std::string call, std::string reply, int times = 1);
    // Forgets every answer, those given for every call too.
    void ForgetAllAnswers();
    // A call of the method whose text holds the fragment (a table name in a statement, say).
    void AnswerContaining(std::string method, std::string fragment, std::string reply, int times = 1);
    // Lines as CRecordingTransport writes them, each answered once.
    void LoadScript(const std::string& script);
    // Every call made so far, as call texts.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    // Answers still waiting for their call.
    std::vector<std::string> Unused() const;
    // Drops the counted answers still waiting, so that a test's next step scripts afresh; answers
    // given for every call stay.
    void ClearAnswers();

    void FireDBChanged(const std::string& tableStream);
    void FireRefreshTree();
    void FireDisplayMessage(const std::string& title, const std::string& text);
    // The server ends the stream, with the code and reason the transport then gives.
    void EndStream(HRESULT result = RPC_E_CALL_FAILED, const std::string& reason = {});
    bool IsAdvised() const;

    HRESULT Open(const std::string& server) override;
    HRESULT Logon(const std::string& user, const std::string& password) override;
    HRESULT Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie) override;
    HRESULT Unadvise(int32_t cookie) override;
    void Close() override;
    void SetCallTimeout(int milliseconds) override { m_callTimeout = milliseconds; }
    std::string GetLastErrorText() const override { return m_error; }
    int GetCallTimeout() const { return m_callTimeout; }
    void SetLastErrorText(std::string text) { m_error = std::move(text); }
    // Run with each call's text as it is taken, Close's too: what the console shows meanwhile.
    std::function<void(const std::string& call)> OnCall;

protected:
    HRESULT Route(const CTransportCall& call, const std::vector<COutValue>& outs, const Forward& forward) override;

private:
    HRESULT Answered(const CTransportCall& call, const std::vector<COutValue>& outs);
    void OnReaderThread(const std::function<void(IBrevaneEvents30&)>& event);

    struct Scripted
    {
        std::string call;
        std::string reply;
        int times;
        std::string fragment;
    };
    mutable std::mutex m_mutex;
    std::deque<Scripted> m_answers;
    std::vector<std::string> m_calls;
    std::shared_ptr<IBrevaneEvents30> m_sink;
    StreamEndedCallback m_ended;
    int m_callTimeout = 0;
    std::string m_error;
};

class CDataTable;
// A table's stream quoted as a script's reply writes it ("results=" + QuotedTable(rows)).
std::string QuotedTable(const CDataTable& table);

// Factories that hand out transports the test made or keeps.
class CScriptedTransportFactory final : public ITransportFactory
{
public:
    // Installs itself as the program's factory for its lifetime.
    CScriptedTransportFactory();
    ~CScriptedTransportFactory() override;
    // The transport the next Create gives; it lives as long as the factory.
    CScriptedTransport& Next();
    std::shared_ptr<IBrevaneTransport> Create() override;

private:
    std::deque<std::shared_ptr<CScriptedTransport>> m_next;
    std::vector<std::shared_ptr<CScriptedTransport>> m_made;
};
