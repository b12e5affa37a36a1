/*
 * Maps 64-bit positions onto the bar's int range by dividing them by a unit that SetRange picks;
 * the position itself is kept undivided, so steps smaller than a unit still add up.
 */
#include "IProgressDlg.h"

#include <QProgressBar>

#include <algorithm>
#include <climits>

void IProgressDlg::SetRange(int64_t lower, int64_t upper, int64_t step)
{
    if (!progressControl) return;
    m_upper = upper;
    // For an upper end of 4294967296 the unit is 2 + 1 = 3, and the bar ends at 1431655765.
    m_unit = upper > INT_MAX ? upper / INT_MAX + 1 : 1;
    progressControl->setRange(int(lower / m_unit), int(upper / m_unit));
    if (step != 0) m_step = step;
    SetPos(lower);
}

void IProgressDlg::SetPos(int64_t position)
{
    if (!progressControl) return;
    m_position = std::min(position, m_upper);
    progressControl->setValue(int(m_position / m_unit));
}

bool IProgressDlg::StepIt()
{
    SetPos(m_position + m_step);
    return false;
}

void IProgressDlg::Refresh()
{
    if (!progressControl || !progressControl->parentWidget()) return;
    QWidget* window = progressControl->parentWidget();
    window->setFocus();
    window->repaint();
}
