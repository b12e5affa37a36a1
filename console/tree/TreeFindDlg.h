#pragma once
// The Find dialog of the server tree: the search text and five flags, kept by the owner between
// searches and shown again on the next Find.
#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class CTreeFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CTreeFindDlg(QWidget* parent = nullptr);

    // Set by the owner before the dialog runs, read back after IDOK.
    std::string m_text;
    bool m_searchNames = false;
    bool m_searchAddresses = false;
    bool m_searchTerminalIds = false;
    bool m_searchModels = false;
    bool m_exactMatch = false;

    // Shows the owner's values; call before running the dialog.
    void Load();
    // The flags as the search takes them: names 1, addresses 2, terminal ids 4, models 8, exact 16.
    int GetFlags() const;

    void accept() override;

private:
    QLineEdit* m_edit;
    QCheckBox* m_boxes[5];
};
