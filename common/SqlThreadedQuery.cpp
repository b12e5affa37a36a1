#include "SqlThreadedQuery.h"

#include "SqlServerThread.h"

CSqlThreadedQuery::~CSqlThreadedQuery()
{
    // When the thread no longer answers, the base class finalises the statement itself.
    if (LeftOnThread()) m_thread->FinalizeQuery(*this);
}

bool CSqlThreadedQuery::LeftOnThread() const { return m_thread && (m_stmt || IsResuming()); }

void CSqlThreadedQuery::BindToThread(CSqlServerThread& thread)
{
    if (LeftOnThread() && m_thread != &thread) m_thread->FinalizeQuery(*this);
    m_thread = &thread;
}

int CSqlThreadedQuery::ExecuteOnThread(CSqlServerThread& thread, CDataTable* table)
{
    BindToThread(thread);
    return thread.ExecuteQuery(*this, table, m_inTransaction);
}

void CSqlThreadedQuery::Reset()
{
    // A paused statement and the levels it holds belong to the thread's connection.
    if (m_thread && IsResuming()) m_thread->FinalizeQuery(*this);
    m_inTransaction = false;
    CSqlQuery::Reset();
}
