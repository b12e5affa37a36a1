#pragma once
// What the modify, delete, rename and vCenter commands share: the status text and an object's lock held until
// the command ends.
#include "Server.h"
#include "StatusLine.h"
#include "TreeIds.h"
#include "UserPrompts.h"

#include <cstdint>
#include <string>

inline void SetStatus(const std::string& text)
{
    ShowStatusText(text);
}

// False (after the refusal text) when another console holds the lock, silently when the call failed.
// The server is held by reference: a question of the command may run while it is removed.
class CHeldLock
{
public:
    CHeldLock(CServer& server, std::string table, int64_t id) : m_server(&server), m_table(std::move(table)), m_id(id) {}
    ~CHeldLock()
    {
        // A connection lost meanwhile closed the server: the release then fails quietly.
        bool done = false;
        if (CServer* server = m_server; m_held && server) server->Unlock(m_table, m_id, done, false);
    }
    CHeldLock(const CHeldLock&) = delete;
    CHeldLock& operator=(const CHeldLock&) = delete;

    bool Take(const std::string& refusal)
    {
        bool locked = false;
        CServer* server = m_server;
        if (!server || !server->Lock(m_table, m_id, locked, false)) return false;
        if (!locked) {
            UserPrompts().MessageBox(refusal, kCaption, MB_OK);
            return false;
        }
        m_held = true;
        return true;
    }
    // Gives the lock back now: false when the server did not release it (the connection is gone,
    // or the server with it).
    bool Release()
    {
        bool done = false;
        CServer* server = m_server;
        const bool answered = server && server->Unlock(m_table, m_id, done, false);
        m_held = false;
        return answered && done;
    }

private:
    CServerRef m_server;
    std::string m_table;
    int64_t m_id;
    bool m_held = false;
};
