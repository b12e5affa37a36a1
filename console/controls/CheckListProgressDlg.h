#pragma once
// A modeless checklist of named steps (dialog 303), each with its icon for pending, running or
// done, over a progress bar for the running step. It repaints at once on every change, as no
// event loop runs while the steps are worked through.
#include "IProgressDlg.h"

#include <QDialog>

#include <string>
#include <vector>

class CCheckListProgressDlg : public QDialog, public IProgressDlg
{
public:
    enum State
    {
        Pending = 0,
        Running = 1,
        Done = 2,
    };

    CCheckListProgressDlg(void* ownerData, const std::string& title, QWidget* parent = nullptr);

    void AddSteps(const std::vector<std::string>& steps);
    void Show();
    void SetStepState(int index, int state);
    // Sizes the window to its steps and places the bar.
    void Layout();

    void* GetOwnerData() const { return m_ownerData; }
    int GetVisibleLines() const { return m_visibleLines; }
    int GetFirstVisible() const { return m_firstVisible; }
    int GetStepState(int index) const { return m_states.at(size_t(index)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Repaint();
    int StepCount() const { return int(m_steps.size()); }

    void* m_ownerData;
    std::vector<std::string> m_steps;
    std::vector<int> m_states;
    int m_visibleLines = 0;
    int m_firstVisible = 0;
};
