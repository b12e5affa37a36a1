#pragma once
// One offered pair of a monitor arrangement and a screen grouping: where each monitor stands, as
// terms in the monitors' sizes, and which monitors each screen joins.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMaxMonitors = 5;
constexpr int kPlacementTerms = 6;

class CScreenLayout
{
public:
    using Terms = std::array<int32_t, kPlacementTerms>;

    CScreenLayout() = default;
    virtual ~CScreenLayout() = default;
    CScreenLayout(const CScreenLayout&) = default;
    CScreenLayout& operator=(const CScreenLayout&) = default;

    // Ids and counts; placement and masks stay as they are.
    void Init(int monitorLayoutId, int screenLayoutId, int monitorCount, int screenCount);
    // Screens and monitors are numbered from 1; numbers outside 1-5 change and give nothing.
    void SetScreenMonitors(int screen, uint32_t mask);
    uint32_t GetScreenMonitors(int screen) const;
    void SetPlacement(int monitor, const Terms& xTerms, const Terms& yTerms);
    void GetPlacement(int monitor, Terms& xTerms, Terms& yTerms) const;
    // Term 0 is the constant, term i the factor of monitor i's width or height.
    void SetPlacementTerm(int monitor, int term, int32_t x, int32_t y);
    void ClearPlacement();

    int GetMonitorLayoutId() const { return m_monitorLayoutId; }
    int GetScreenLayoutId() const { return m_screenLayoutId; }
    int GetScreenCount() const { return m_screenCount; }
    int GetMonitorCount() const { return m_monitorCount; }
    // The same screen count and the same monitors in each of those screens.
    bool IsSameGrouping(const CScreenLayout& other) const;

private:
    int32_t m_monitorLayoutId = 0;
    int32_t m_screenLayoutId = 0;
    std::array<uint32_t, kMaxMonitors> m_screenMonitors{};
    std::array<Terms, kMaxMonitors> m_xTerms{};
    std::array<Terms, kMaxMonitors> m_yTerms{};
    int32_t m_screenCount = 0;
    int32_t m_monitorCount = 0;
};

class CScreenLayoutArray : public std::vector<CScreenLayout>
{
public:
    // The first pair of the grouping picture, or -1.
    int FindScreenLayout(int screenLayoutId) const;
};
