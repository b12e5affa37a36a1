#pragma once
// The table of 2031 connection slots: how the server finds the connection of a terminal and
// signals it. Every operation takes the table's mutex for its own duration. Slots are shared: the
// table drops only free ones, so a slot stays valid while a thread still holds it.
#include "ThreadDataStr.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using SlotPtr = std::shared_ptr<ThreadDataStr>;

class ThreadDataArray
{
public:
    // A busy, reset slot: the first free one, else a new one; purges when it saw two free slots.
    SlotPtr Acquire();
    // Free again, without terminal id or MAC; the slot stays for reuse.
    void Release(const SlotPtr& slot);
    // Drop the free slots. ClearAll is the same: busy slots stay until their threads release them.
    void Purge();
    void ClearAll() { Purge(); }

    SlotPtr FindByTerminalId(int64_t terminalId);
    int CountByTerminalId(int64_t terminalId);
    void MarkAllForRefresh();
    // A terminal's Name attribute changed: the new name and the name-changed flag go into its
    // connection's slot. False when the terminal has no connection.
    bool RenameTerminal(int64_t terminalId, const std::string& name);
    // The monitor thread's side of the two flags: true (and the flag cleared) when it was set.
    bool TakeRefreshRequest(const SlotPtr& slot);
    bool TakeNewName(const SlotPtr& slot, std::string& name);

    // The connection's side.
    struct Identity
    {
        std::string mac;
        int64_t terminalId = -1;
        std::string terminalName;
    };
    void SetConnection(const SlotPtr& slot, int socket, bool logMonitorEvents,
                       std::chrono::steady_clock::time_point openingDeadline);
    // The MAC is kept to ThreadDataStr::kMaxMac characters.
    void SetIdentity(const SlotPtr& slot, const std::string& mac, int64_t terminalId, const std::string& name);
    Identity GetIdentity(const SlotPtr& slot);
    // A boot session's side: the name of the terminal it configured, which the connection
    // announces the boot under. Taken once; none when no session named one.
    void SetBootedName(const SlotPtr& slot, const std::string& name);
    std::optional<std::string> TakeBootedName(const SlotPtr& slot);
    bool GetLogMonitorEvents(const SlotPtr& slot);
    void EndOpening(const SlotPtr& slot);
    int GetSocket(const SlotPtr& slot);
    // Gives the socket back to be closed once; the slot no longer names it.
    int TakeSocket(const SlotPtr& slot);

    // Shut down (never close) sockets so that the sessions blocked on them end: those whose
    // opening time has run out, or those of every busy slot.
    void ShutdownExpiredOpenings(std::chrono::steady_clock::time_point now);
    void ShutdownBusySockets();

    size_t GetSlotCount();
    size_t CountBusy();

private:
    void PurgeLocked();

    std::mutex m_mutex;
    std::vector<SlotPtr> m_slots;
};

// The server's one table.
ThreadDataArray& GetThreadDataArray();
