#pragma once
// Holds the server object's shared query for a scope, waiting without limit.
#include "Brevane.h"

class CSharedQueryScope
{
public:
    explicit CSharedQueryScope(CBrevane& object) : m_object(object) { m_object.LockSharedQuery(); }
    ~CSharedQueryScope() { m_object.UnlockSharedQuery(); }
    CSharedQueryScope(const CSharedQueryScope&) = delete;
    CSharedQueryScope& operator=(const CSharedQueryScope&) = delete;

private:
    CBrevane& m_object;
};
