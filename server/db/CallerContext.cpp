#include "CallerContext.h"

namespace {
thread_local const CCallerIdentity* t_currentCaller = nullptr;
}

const CCallerIdentity* GetCurrentCaller() { return t_currentCaller; }

CCallerScope::CCallerScope(CCallerIdentity caller) : caller_(std::move(caller)), previous_(t_currentCaller)
{
    t_currentCaller = &caller_;
}

CCallerScope::~CCallerScope() { t_currentCaller = previous_; }
