#pragma once
// Where a list of history rows reads its rows from, one window of them at a time. A list holds it
// by a CWeakRef: the source may go while the list stays.
#include "WeakRef.h"

#include <memory>

class CComSqlHistoryQuery;
class CDataTable;

class IHistorySource
{
public:
    virtual ~IHistorySource() = default;
    // False when no rows came; rejected tells a call refused before it was answered.
    virtual bool QueryHistory(CComSqlHistoryQuery& query, CDataTable& rows, bool& rejected) = 0;
    virtual std::weak_ptr<const void> Lifetime() const = 0;
};

inline std::weak_ptr<const void> LifetimeOf(const IHistorySource* source) { return source->Lifetime(); }
