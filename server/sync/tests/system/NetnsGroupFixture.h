#pragma once
// A group of real brevane servers, each in its own network namespace behind one bridge (see
// CNetnsLab); the test is skipped, saying why, where this machine cannot make namespaces.
#include "NetnsLab.h"
#include "SyncGroupFixture.h"

#include <memory>
#include <string>
#include <vector>

// `count` servers in the lab's namespaces, not started, on 10.45.0.2 upward, sharing one port.
inline ::testing::AssertionResult MakeServersIn(CNetnsLab& lab, size_t count, uint16_t& linkPort,
                                                std::vector<std::unique_ptr<CBrevaneNode>>& nodes)
{
    if (auto built = lab.Build(count); !built) return built;
    // Every namespace is new: a port free in the first is free in all of them.
    if (auto entered = lab.RunIn(0, [&] { linkPort = PickSharedPort({CNetnsLab::Address(0)}); }); !entered) return entered;
    if (linkPort == 0) return ::testing::AssertionFailure() << "no free port";
    for (size_t i = 0; i < count; ++i) nodes.push_back(std::make_unique<CBrevaneNode>(CNetnsLab::Address(i), linkPort));
    return ::testing::AssertionSuccess();
}

class NetnsGroupFixture : public SyncGroupFixture
{
protected:
    // `count` servers, not started, on 10.45.0.2 upward.
    void MakeNetnsNodes(size_t count)
    {
        if (const std::string why = NetnsUnavailable(); !why.empty()) GTEST_SKIP() << why;
        lab = std::make_unique<CNetnsLab>();
        ASSERT_TRUE(MakeServersIn(*lab, count, linkPort, nodes));
    }

    // Starts the server inside its namespace, with its root console made there too.
    ::testing::AssertionResult StartNode(size_t index)
    {
        ::testing::AssertionResult started = ::testing::AssertionFailure();
        if (auto entered = lab->RunIn(index, [&] { started = Node(index).Start(); }); !entered) return entered;
        return started;
    }

    // Starts every server, oldest first, and waits until the group has settled under the oldest.
    ::testing::AssertionResult StartGroup()
    {
        for (size_t i = 0; i < nodes.size(); ++i)
            if (auto started = StartNode(i); !started) return started;
        return ListEachOtherAndSettle();
    }

    // The kept copy of the configuration that the server's newest "Configuration replaced" event row
    // names, as a path in its install folder; empty without such a row.
    static std::string KeptCopy(CBrevaneNode& node)
    {
        const std::string description = node.HistoryValue(
            "select Description from EventHistory where Value = 'Configuration replaced' order by rowid desc limit 1");
        const std::string marker = "kept as ";
        const size_t at = description.find(marker);
        return at == std::string::npos ? std::string() : node.File(description.substr(at + marker.size()));
    }

    std::unique_ptr<CNetnsLab> lab;
};
