/*
 * Stands in for a server: each call is turned into its text, noted, and answered by the first
 * scripted entry that fits. All but Close go through Answered, which fills the out values from the
 * reply and returns its code. A successful Advise stores the sink and end callback that the Fire
 * methods and EndStream use, on a thread they start and wait for. The mutex is released before
 * OnCall or an event runs. The factory hands out transports in the order Next made them.
 */
#include "ScriptedTransport.h"

#include "DataTable.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

void CScriptedTransport::Answer(std::string call, std::string reply, int times)
{
    std::lock_guard guard(m_mutex);
    // Entries are searched in this order, so a counted answer given before one with -1 is used up
    // first, and one for the same call given after it is not reached.
    m_answers.push_back({std::move(call), std::move(reply), times, {}});
}

void CScriptedTransport::ForgetAllAnswers()
{
    std::lock_guard guard(m_mutex);
    m_answers.clear();
}

void CScriptedTransport::AnswerContaining(std::string method, std::string fragment, std::string reply, int times)
{
    std::lock_guard guard(m_mutex);
    m_answers.push_back({std::move(method), std::move(reply), times, std::move(fragment)});
}

void CScriptedTransport::LoadScript(const std::string& script)
{
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const auto parsed = ParseScriptLine(line);
        if (!parsed) {
            ADD_FAILURE() << "not a script line: " << line;
            continue;
        }
        // The 4 skips " -> ": in "A -> 0" the call has length 1 and the reply starts at index 5.
        Answer(parsed->first, line.substr(parsed->first.size() + 4));
    }
}

std::vector<std::string> CScriptedTransport::Calls() const
{
    std::lock_guard guard(m_mutex);
    return m_calls;
}

void CScriptedTransport::ClearCalls()
{
    std::lock_guard guard(m_mutex);
    m_calls.clear();
}

std::vector<std::string> CScriptedTransport::Unused() const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::string> unused;
    // Entries given with -1 are left out; one given three times and used once is still listed.
    for (const auto& answer : m_answers)
        if (answer.times > 0) unused.push_back(answer.call);
    return unused;
}

void CScriptedTransport::ClearAnswers()
{
    std::lock_guard guard(m_mutex);
    std::erase_if(m_answers, [](const Scripted& answer) { return answer.times > 0; });
}

HRESULT CScriptedTransport::Answered(const CTransportCall& call, const std::vector<COutValue>& outs)
{
    const std::string text = call.Text();
    std::string reply;
    {
        std::lock_guard guard(m_mutex);
        m_calls.push_back(text);
        auto it = m_answers.begin();
        // Without a fragment the entry names the whole call text or just the method; with one, the
        // method must be equal and the text must hold the fragment.
        for (; it != m_answers.end(); ++it)
            if (it->fragment.empty() ? it->call == text || it->call == call.method
                                     : it->call == call.method && text.find(it->fragment) != std::string::npos)
                break;
        if (it == m_answers.end()) {
            ADD_FAILURE() << "unexpected call " << text;
            return E_UNEXPECTED;
        }
        reply = it->reply;
        // The reply was copied first, as erasing destroys the entry. A count of -1 fails the first
        // test and stays.
        if (it->times > 0 && --it->times == 0) m_answers.erase(it);
    }
    // The lock is free here, so OnCall may use this transport. The reply is already chosen, so
    // answers added now serve later calls.
    if (OnCall) OnCall(text);
    const auto parsed = ParseReply(reply);
    if (!parsed) {
        ADD_FAILURE() << "not a reply: " << reply;
        return E_UNEXPECTED;
    }
    // A name the call does not have, or a value that does not parse, fails the test. Out values
    // the reply leaves out are not touched.
    for (const auto& [name, value] : parsed->outs) {
        bool found = false;
        for (const auto& out : outs)
            if (name == out.Name()) found = out.Parse(value);
        EXPECT_TRUE(found) << text << ": no out value " << name << "=" << value;
    }
    return parsed->hr;
}

HRESULT CScriptedTransport::Route(const CTransportCall& call, const std::vector<COutValue>& outs, const Forward&)
{
    return Answered(call, outs);
}

HRESULT CScriptedTransport::Open(const std::string& server) { return Answered(OpenCall(server), {}); }

HRESULT CScriptedTransport::Logon(const std::string& user, const std::string&) { return Answered(LogonCall(user), {}); }

HRESULT CScriptedTransport::Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie)
{
    const HRESULT hr = Answered(EventsCall(), {{"cookie", &cookie}});
    // After a refused Advise the sink is not stored, so firing an event fails the test.
    if (SUCCEEDED(hr)) {
        std::lock_guard guard(m_mutex);
        m_sink = std::move(sink);
        m_ended = std::move(ended);
    }
    return hr;
}

HRESULT CScriptedTransport::Unadvise(int32_t cookie)
{
    const HRESULT hr = Answered(UnadviseCall(cookie), {});
    std::lock_guard guard(m_mutex);
    // The sink is dropped whatever the reply says.
    m_sink.reset();
    m_ended = nullptr;
    return hr;
}

void CScriptedTransport::Close()
{
    // Closing asks the server nothing; it is only noted.
    {
        std::lock_guard guard(m_mutex);
        m_calls.push_back(CloseCall().Text());
        m_sink.reset();
        m_ended = nullptr;
    }
    if (OnCall) OnCall(CloseCall().Text());
}

bool CScriptedTransport::IsAdvised() const
{
    std::lock_guard guard(m_mutex);
    return m_sink != nullptr;
}

void CScriptedTransport::OnReaderThread(const std::function<void(IBrevaneEvents30&)>& event)
{
    std::shared_ptr<IBrevaneEvents30> sink;
    {
        std::lock_guard guard(m_mutex);
        // The copied pointer keeps the sink alive if the stream is closed while the event runs.
        sink = m_sink;
    }
    ASSERT_TRUE(sink) << "an event without an event stream";
    // The join means the event has been handled when the caller goes on. The sink must not wait
    // for the calling thread, which is blocked until then.
    std::thread([&] { event(*sink); }).join();
}

void CScriptedTransport::FireDBChanged(const std::string& tableStream)
{
    OnReaderThread([&](IBrevaneEvents30& sink) { sink.DBChanged({tableStream}); });
}

void CScriptedTransport::FireRefreshTree()
{
    OnReaderThread([](IBrevaneEvents30& sink) { sink.RefreshTree(0); });
}

void CScriptedTransport::FireDisplayMessage(const std::string& title, const std::string& text)
{
    OnReaderThread([&](IBrevaneEvents30& sink) { sink.DisplayMessage(title, text, 0, 0); });
}

void CScriptedTransport::EndStream(HRESULT result, const std::string& reason)
{
    StreamEndedCallback ended;
    {
        std::lock_guard guard(m_mutex);
        // Taken out before it runs, so the stream ends once and IsAdvised is already false inside
        // the callback.
        ended = std::move(m_ended);
        m_ended = nullptr;
        m_sink.reset();
    }
    ASSERT_TRUE(ended) << "no event stream to end";
    std::thread(ended, result, reason).join();
}

CScriptedTransportFactory::CScriptedTransportFactory() { SetTransportFactory(this); }

CScriptedTransportFactory::~CScriptedTransportFactory() { SetTransportFactory(nullptr); }

CScriptedTransport& CScriptedTransportFactory::Next()
{
    m_next.push_back(std::make_shared<CScriptedTransport>());
    return *m_next.back();
}

std::shared_ptr<IBrevaneTransport> CScriptedTransportFactory::Create()
{
    if (m_next.empty()) {
        ADD_FAILURE() << "a transport nobody scripted";
        // An empty transport instead of null lets the caller go on; each call it makes that needs
        // an answer then fails too.
        m_next.push_back(std::make_shared<CScriptedTransport>());
    }
    // Moving the pointer leaves the object in place, so the reference Next returned stays valid.
    m_made.push_back(std::move(m_next.front()));
    m_next.pop_front();
    return m_made.back();
}

std::string QuotedTable(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return QuoteText(bytes);
}
