#pragma once
// Runs a stretch of statements under other rights and restores the connection's rights when it
// ends, however it ends.
#include "BVDB.h"

class RightsOverride
{
public:
    RightsOverride(CBVDB& db, int64_t mask) : m_db(db), m_saved(db.GetRightsMask()) { db.SetRightsMask(mask); }
    ~RightsOverride() { m_db.SetRightsMask(m_saved); }
    RightsOverride(const RightsOverride&) = delete;
    RightsOverride& operator=(const RightsOverride&) = delete;

private:
    CBVDB& m_db;
    int64_t m_saved;
};
