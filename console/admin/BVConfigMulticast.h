#pragma once
// Firmware distribution by multicast (dialog 355): the switches, the group address, port and
// time-to-live, the IGMP settings and the largest firmware packet. The only page of the wizard
// that can keep the user: a packet size out of range.
#include "BVConfigPage.h"

#include <string>

class QWidget;

class CBVConfigMulticast final : public CBVConfigPage
{
public:
    CBVConfigMulticast();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

    void Refresh();
    void OnDefaults();

    // Toggled by "Advanced"; off when the page is made.
    bool m_advanced = false;

private:
    bool Leave() override;
    bool HasPacketSize() const;

    QWidget* m_packetLabel = nullptr;
};

// The first failing multicast check's message in the page's order, the last one winning; empty
// when all pass.
std::string MulticastCheck(const std::string& address, int64_t port, int64_t ttl, int64_t igmpVersion,
                           int64_t igmpTtl);
