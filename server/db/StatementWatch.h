#pragma once
// SQLite runs no progress handler while it prepares a statement, and a caller's text can take
// seconds to prepare. While a connection that serves a console caller prepares one, this watch
// interrupts it as soon as the statement must stop (its deadline has passed, the server stops, or
// its turn on the writer is over while others wait for it): SQLite's parser heeds the interrupt.
// Once the statement steps, the progress handler takes over.
#include <sqlite3.h>

#include <atomic>
#include <chrono>

// When a statement of a connection must stop.
struct StopRule
{
    // The caller's deadline; the epoch for none.
    std::chrono::steady_clock::time_point deadline{};
    // A console caller's statement: the server's stop ends it.
    bool servesCaller = false;
    // The end of a low-right caller's turn on the writer, and the count of requests for the
    // writer: past the turn, the statement ends once another request waits (more than its own).
    std::chrono::steady_clock::time_point turnEnd{};
    const std::atomic<int>* writerRequests = nullptr;
    // A statement is being prepared: SQLite's progress handler does not run then.
    bool preparing = false;

    // Whether a statement under the rule ends now; `now` is of the steady clock.
    bool MustStop(std::chrono::steady_clock::time_point now) const;
    // Whether its turn is over while another request waits for the writer.
    bool TurnOver(std::chrono::steady_clock::time_point now) const;
    // Whether the watch looks after the connection: while it prepares a caller's statement.
    bool Watched() const
    {
        return preparing && (servesCaller || deadline != std::chrono::steady_clock::time_point{});
    }
};

// Any thread. The rule of the connection from now on; a rule that watches nothing forgets it. The
// connection stays open until it is forgotten.
void WatchStatements(sqlite3* handle, const StopRule& rule);
void ForgetStatements(sqlite3* handle);
