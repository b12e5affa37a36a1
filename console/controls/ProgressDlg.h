#pragma once
// A modeless window of one line of text over a progress bar (dialog 170), hidden until its user
// shows it.
#include "IProgressDlg.h"

#include <QDialog>

#include <string>

class QLabel;

class ProgressDlg : public QDialog, public IProgressDlg
{
public:
    ProgressDlg(const std::string& text, int64_t upper, int64_t step, QWidget* parent = nullptr);
    void SetText(const std::string& text);

private:
    QLabel* m_text;
};
