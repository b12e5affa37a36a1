#pragma once
// The server object on scratch databases and a scratch install folder, with the stored procedures
// installed, behind a real console port (RpcTestServer.h) with root and nobody logged on. For
// tests and benchmarks; tests link libcrypt.
#include "Brevane.h"
#include "BrevaneSecurity.h"
#include "DBThread.h"
#include "HistoryDBThread.h"
#include "IdentityProvider.h"
#include "SecuredProcService.h"
#include "ServerFiles.h"
#include "testing/BrevaneTestBackend.h"
#include "testing/RpcTestServer.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

class CBrevaneTestServer
{
public:
    CBrevaneTestServer()
    {
        std::filesystem::create_directory(install);
        config.SetDatabaseFile(install + "Corviskline.db");
        history.SetDatabaseFile(install + "CKHistory.db");
        if (!config.StartThread() || !history.StartThread()) throw std::runtime_error("database threads");
        InstallStoredProcedures(config);
        brevane.SetBackend(backend);
        brevane.FinalConstruct();
        server = std::make_unique<CRpcTestServer>(brevane, brevane.GetEventSinks());
        root = server->LogOn("root", kRootPassword);
        nobody = server->LogOn("nobody", kNobodyPassword);
    }
    ~CBrevaneTestServer()
    {
        root.reset();
        nobody.reset();
        server.reset();
        // As at the server's stop: the shared statement goes before the databases close.
        brevane.OnWindowClose();
        SetStoredProcService(nullptr);
        history.Stop(0);
        config.Stop(0);
    }
    CBrevaneTestServer(const CBrevaneTestServer&) = delete;
    CBrevaneTestServer& operator=(const CBrevaneTestServer&) = delete;

    // A new console connection of the account, as after a dropped one.
    std::unique_ptr<CBrevaneClient> Reconnect(const std::string& user)
    {
        return server->LogOn(user, user == "root" ? kRootPassword : kNobodyPassword);
    }

    CScratchDir folder;
    const std::string install = folder.File("install/");
    CDBThread config;
    CHistoryDBThread history;
    CServerFiles files{install, config};
    CBrevaneTestBackend backend{config, history, files};
    CNssIdentityProvider provider;
    CBrevaneSecurity security{provider};
    std::atomic<bool> starting{false};
    CBrevane brevane{starting, security};
    std::unique_ptr<CRpcTestServer> server;
    std::unique_ptr<CBrevaneClient> root;
    std::unique_ptr<CBrevaneClient> nobody;
};
