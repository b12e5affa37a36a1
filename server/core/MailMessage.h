#pragma once
// One mail as the SMTP client sends it: sender (an address, or a name and an address in angle
// brackets), subject, body, recipients, and the header and date the client makes for it.
#include "Recipient.h"

#include <ctime>
#include <string>
#include <vector>

class CMailMessage
{
public:
    CMailMessage() = default;
    virtual ~CMailMessage() = default;

    bool AddRecipient(const std::string& address, const std::string& name);
    // Items of the text cut at every ";", untrimmed, empty ones too: "addr", or "name<addr>".
    // False at an item with "<" but no ">" after it; the items before it stay added.
    bool AddRecipients(const std::string& list);
    bool GetRecipient(size_t index, std::string& address, std::string& name) const;
    size_t GetRecipientCount() const { return m_recipients.size(); }
    void ClearRecipients() { m_recipients.clear(); }
    const std::vector<CRecipient>& Recipients() const { return m_recipients; }

    std::string From;
    std::string Subject;
    std::string Body;
    std::string Header;
    time_t Date = 0;

private:
    std::vector<CRecipient> m_recipients;
};
