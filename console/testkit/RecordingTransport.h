#pragma once
// Wraps a transport and writes each call and its reply as a script line, which a scripted
// transport can play back. Passwords are never written.
#include "CallTransport.h"

#include <mutex>

class CRecordingTransport final : public CCallTransport
{
public:
    explicit CRecordingTransport(std::unique_ptr<IBrevaneTransport> inner) : m_inner(std::move(inner)) {}

    // One line per call, each ended by a line feed.
    std::string Script() const;
    // The call texts alone.
    std::vector<std::string> Calls() const;

    HRESULT Open(const std::string& server) override;
    HRESULT Logon(const std::string& user, const std::string& password) override;
    HRESULT Advise(std::shared_ptr<IBrevaneEvents30> sink, StreamEndedCallback ended, int32_t& cookie) override;
    HRESULT Unadvise(int32_t cookie) override;
    void Close() override;
    void SetCallTimeout(int milliseconds) override { m_inner->SetCallTimeout(milliseconds); }
    std::string GetLastErrorText() const override { return m_inner->GetLastErrorText(); }
    IBrevaneTransport& Inner() { return *m_inner; }

protected:
    HRESULT Route(const CTransportCall& call, const std::vector<COutValue>& outs, const Forward& forward) override;

private:
    HRESULT Record(const CTransportCall& call, const std::vector<COutValue>& outs, HRESULT hr);
    std::unique_ptr<IBrevaneTransport> m_inner;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_lines;
};
