#pragma once
// The interpreter of one script run for a caller (a console, a stored procedure or the partner
// server). Its "SqlQuery" and "StoredProc" reach the database through the configuration database
// thread like any other request, with the run-as user and rights, or without them the current
// caller's.
#include "DBTclInterp.h"

class CDBThread;

class CBrevaneTclInterp : public CDBTclInterp
{
public:
    explicit CBrevaneTclInterp(CDBThread& thread);

protected:
    CDataTable Query(const std::string& sql) override;
    void StoredProc(const std::string& name, CDataTable& input, CDataTable& output) override;

private:
    CDBThread& m_thread;
};
