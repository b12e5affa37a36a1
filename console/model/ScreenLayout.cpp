/*
 * Stores one layout's ids, screen masks and placement terms in fixed arrays, and finds a layout in
 * a list by its id. Callers number from 1; the methods check the number and subtract 1, so monitor
 * 5 lands in slot 4. Setters drop a number out of range silently, and getters answer it with
 * zeros.
 */
#include "ScreenLayout.h"

namespace {

bool InRange(int number) { return number >= 1 && number <= kMaxMonitors; }

}  // namespace

void CScreenLayout::Init(int monitorLayoutId, int screenLayoutId, int monitorCount, int screenCount)
{
    m_monitorLayoutId = monitorLayoutId;
    m_screenLayoutId = screenLayoutId;
    m_monitorCount = monitorCount;
    m_screenCount = screenCount;
}

void CScreenLayout::SetScreenMonitors(int screen, uint32_t mask)
{
    if (InRange(screen)) m_screenMonitors[size_t(screen - 1)] = mask;
}

uint32_t CScreenLayout::GetScreenMonitors(int screen) const
{
    return InRange(screen) ? m_screenMonitors[size_t(screen - 1)] : 0;
}

void CScreenLayout::SetPlacement(int monitor, const Terms& xTerms, const Terms& yTerms)
{
    if (!InRange(monitor)) return;
    m_xTerms[size_t(monitor - 1)] = xTerms;
    m_yTerms[size_t(monitor - 1)] = yTerms;
}

void CScreenLayout::GetPlacement(int monitor, Terms& xTerms, Terms& yTerms) const
{
    if (!InRange(monitor)) {
        // The outputs are overwritten even for a bad number, so that no terms of an earlier call
        // remain in them.
        xTerms = {};
        yTerms = {};
        return;
    }
    xTerms = m_xTerms[size_t(monitor - 1)];
    yTerms = m_yTerms[size_t(monitor - 1)];
}

void CScreenLayout::SetPlacementTerm(int monitor, int term, int32_t x, int32_t y)
{
    // Terms count from 0 while monitors count from 1, so the term is checked separately and used
    // unshifted.
    if (!InRange(monitor) || term < 0 || term >= kPlacementTerms) return;
    m_xTerms[size_t(monitor - 1)][size_t(term)] = x;
    m_yTerms[size_t(monitor - 1)][size_t(term)] = y;
}

void CScreenLayout::ClearPlacement()
{
    m_xTerms = {};
    m_yTerms = {};
}

bool CScreenLayout::IsSameGrouping(const CScreenLayout& other) const
{
    if (m_screenCount != other.m_screenCount) return false;
    // Init stores the count unchecked, so the loop also stops at kMaxMonitors: with 7 screens on
    // both sides, only 1 to 5 are compared.
    for (int screen = 1; screen <= m_screenCount && screen <= kMaxMonitors; ++screen)
        if (GetScreenMonitors(screen) != other.GetScreenMonitors(screen)) return false;
    return true;
}

int CScreenLayoutArray::FindScreenLayout(int screenLayoutId) const
{
    for (size_t index = 0; index < size(); ++index)
        if ((*this)[index].GetScreenLayoutId() == screenLayoutId) return int(index);
    return -1;
}
