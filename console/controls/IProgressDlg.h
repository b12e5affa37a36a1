#pragma once
// What a long operation drives: a progress bar with a range, a step and a position, repainted at
// once, since no event loop runs while the operation holds the GUI thread.
#include <cstdint>

class QProgressBar;

class IProgressDlg
{
public:
    virtual ~IProgressDlg() = default;

    // Moves to the lower end; a step of 0 keeps the current one.
    void SetRange(int64_t lower, int64_t upper, int64_t step);
    void SetPos(int64_t position);
    // One step on; false, as nothing here cancels the operation.
    bool StepIt();
    void SetShowProgress(bool show) { showProgress = show ? 1 : 0; }
    // Focus to the bar's window and a repaint at once.
    void Refresh();
    int64_t GetPos() const { return m_position; }

    // The dialog's bar, not owned; set when the dialog is built.
    QProgressBar* progressControl = nullptr;
    int showProgress = 1;

private:
    // Sizes up to 4 GiB do not fit the bar's int: the bar counts in units of this many.
    int64_t m_unit = 1;
    int64_t m_upper = 100;
    int64_t m_step = 10;
    int64_t m_position = 0;
};
