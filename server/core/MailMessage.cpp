#include "MailMessage.h"

#include "SplitText.h"

bool CMailMessage::AddRecipient(const std::string& address, const std::string& name)
{
    m_recipients.push_back({address, name});
    return true;
}

bool CMailMessage::AddRecipients(const std::string& list)
{
    for (const std::string& item : SplitEvery(list, ';')) {
        const size_t open = item.find('<');
        if (open == std::string::npos) {
            AddRecipient(item, "");
            continue;
        }
        const size_t close = item.find('>');
        if (close == std::string::npos || close < open) return false;
        AddRecipient(item.substr(open + 1, close - open - 1), item.substr(0, open));
    }
    return true;
}

bool CMailMessage::GetRecipient(size_t index, std::string& address, std::string& name) const
{
    if (index >= m_recipients.size()) return false;
    address = m_recipients[index].address;
    name = m_recipients[index].name;
    return true;
}
