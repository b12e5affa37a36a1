#pragma once
// The Options dialog (172): offer to create unknown terminals and users, minimise to the tray.
class QWidget;

class CKOptions
{
public:
    explicit CKOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CKOptions() = default;
    int DoModal();

    bool createTerminals = false;
    bool createUsers = false;
    bool minimizeToTray = false;

private:
    QWidget* m_parent;
};
