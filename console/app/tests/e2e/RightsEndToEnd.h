#pragma once
// A real brevane with rights kept on: root an administrator by alias, nobody's group with
// "Connect" only; two consoles of root and one of nobody.
#include "BrevaneUnderTest.h"
#include "DataTable.h"
#include "ScriptedPrompts.h"
#include "Server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CRightsEndToEnd : public ::testing::Test
{
protected:
    static constexpr const char* kSettings = "EnableSecurityGroups=1\n\n[GroupAliases]\nCorviskline Administrators=root\n";
    void SetUp() override
    {
        {
            CServer setup(brevane.Address(), false);
            prompts.ExpectBox("SHA-256 fingerprint", IDYES);
            ASSERT_EQ(setup.Connect("root", kRootPassword), S_OK) << setup.LastErrorText;
            ASSERT_TRUE(Run(setup, "insert into BrevanePermissions (GroupName, Permissions) values ('nogroup', 3)"));
        }
        // The group row counts from the next start on.
        ASSERT_TRUE(brevane.Stop().has_value());
        ASSERT_TRUE(brevane.Start(kSettings)) << brevane.Output();
        // The port is new after the restart.
        rootServer = std::make_unique<CServer>(brevane.Address(), false);
        secondServer = std::make_unique<CServer>(brevane.Address(), false);
        nobodyServer = std::make_unique<CServer>(brevane.Address(), false);
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        for (CServer* server : {rootServer.get(), secondServer.get()})
            ASSERT_EQ(server->Connect("root", kRootPassword), S_OK) << server->LastErrorText;
        ASSERT_EQ(nobodyServer->Connect("nobody", kNobodyPassword), S_OK) << nobodyServer->LastErrorText;
    }

    // The consoles close before the members of a derived test (a transport factory) go.
    void TearDown() override
    {
        rootServer.reset();
        secondServer.reset();
        nobodyServer.reset();
    }

    static bool Run(CServer& server, const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        return server.ExecuteQuery(query);
    }

    CDataTable Select(CServer& server, const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_TRUE(server.Query(query, rows));
        return rows;
    }

    CServer& root() { return *rootServer; }
    CServer& second() { return *secondServer; }
    CServer& nobody() { return *nobodyServer; }

    CBrevaneUnderTest brevane{kSettings};
    CScriptedPrompts prompts;
    std::unique_ptr<CServer> rootServer;
    std::unique_ptr<CServer> secondServer;
    std::unique_ptr<CServer> nobodyServer;
};
