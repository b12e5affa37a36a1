/*
 * Passes the record's fields to sqlite3_create_function, or answers SQLITE_MISUSE when the
 * connection has no open handle.
 */
#include "SqlCreateFunction.h"

#include "SqlConn.h"

int CSqlCreateFunction::Register(CSqlConn& conn) const
{
    if (!conn.GetHandle()) return SQLITE_MISUSE;
    return sqlite3_create_function(conn.GetHandle(), m_name.c_str(), m_argCount, SQLITE_UTF8 | m_flags, m_userData,
                                   m_function, m_step, m_final);
}
