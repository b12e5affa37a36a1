/*
 * Passes calls to the wrapped transport and notes each call's text with its result and out values.
 * Route and the connection calls all end in Record, which hands the result back unchanged. The
 * lock guards just the noted lines, so a call waiting for its server does not block Script or
 * Calls.
 */
#include "RecordingTransport.h"

HRESULT CRecordingTransport::Record(const CTransportCall& call, const std::vector<COutValue>& outs, HRESULT hr)
{
    std::string reply = FormatHResult(hr);
    // The call has returned by now, so the out values are filled; a version of 13 adds "
    // version=13" after the code.
    for (const auto& out : outs) reply += " " + std::string(out.Name()) + "=" + out.Format();
    // Lines therefore stand in the order the calls returned, not the order they began.
    std::lock_guard guard(m_mutex);
    m_lines.emplace_back(call.Text(), std::move(reply));
    return hr;
}

std::string CRecordingTransport::Script() const
{
    std::lock_guard guard(m_mutex);
    std::string script;
    for (const auto& [call, reply] : m_lines) script += call + " -> " + reply + "\n";
    return script;
}

std::vector<std::string> CRecordingTransport::Calls() const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::string> calls;
    for (const auto& line : m_lines) calls.push_back(line.first);
    return calls;
}

HRESULT CRecordingTransport::Route(const CTransportCall& call, const std::vector<COutValue>& outs, const Forward& forward)
{
    return Record(call, outs, forward(*m_inner));
}

HRESULT CRecordingTransport::Open(const std::string& server) { return Record(OpenCall(server), {}, m_inner->Open(server)); }

HRESULT CRecordingTransport::Logon(const std::string& user, const std::string& password)
{
    return Record(LogonCall(user), {}, m_inner->Logon(user, password));
}

HRESULT CRecordingTransport::Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie)
{
    const HRESULT hr = m_inner->Advise(std::move(sink), std::move(ended), cookie);
    return Record(EventsCall(), {{"cookie", &cookie}}, hr);
}

HRESULT CRecordingTransport::Unadvise(int32_t cookie) { return Record(UnadviseCall(cookie), {}, m_inner->Unadvise(cookie)); }

void CRecordingTransport::Close()
{
    m_inner->Close();
    Record(CloseCall(), {}, S_OK);
}
