#include "SqlThreadedQuery.h"

#include "SqlServerThread.h"

CSqlThreadedQuery::~CSqlThreadedQuery()
{
    // When the thread no longer answers, the base class finalises the statement itself.
    if (m_thread) m_thread->FinalizeQuery(*this);
}

void CSqlThreadedQuery::BindToThread(CSqlServerThread& thread)
{
    if (m_thread && m_thread != &thread) m_thread->FinalizeQuery(*this);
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
