#pragma once
// An axis of OLE dates (days since 1899-12-30, local time): labels are times in strftime codes,
// with an optional date line under each, and they move with the scrolled origin. It starts at
// the console clock's present second, showing six minutes at 10 pixels per second.
#include "Axis.h"

#include <ctime>

class CTimeAxis : public CAxis
{
public:
    CTimeAxis();

    int GetLabelExtent(QPainter& dc) const override;
    void Draw(QPainter& dc, const QRect& plot) const override;

    bool SetPixelsPerSecond(double pixels);
    void SetShowDate(bool show) { m_showDate = show; }
    bool GetShowDate() const { return m_showDate; }
    void SetDateFormat(const std::string& format) { m_dateFormat = format; }
    // The label step in days.
    void SetLabelInterval(double days) { SetStep(days); }

protected:
    std::string FormatLabel(double value) const override;

private:
    bool m_showDate = false;
    std::string m_dateFormat = "%m/%d";
};

constexpr double kSecondsPerDay = 86400.0;
// The date in strftime codes; empty for a value that is no date.
std::string FormatOleDate(double date, const std::string& format);
// The local time as an OLE date in whole seconds; 0 when it has no local form.
double OleDateFromTime(std::time_t time);
