/*
 * Builds the Find dialog and carries its values between the widgets and the public members. The
 * constructor, Load and accept walk the same table of check boxes by index, so one entry ties
 * together an id, a label and a flag. Load fills the widgets before the dialog runs and only
 * accept writes back, so Cancel leaves the owner's values untouched. GetFlags reads the members,
 * not the boxes.
 */
#include "TreeFindDlg.h"

#include "TreeIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

struct Box
{
    int id;
    const char* text;
    bool CTreeFindDlg::*flag;
};

// The position is both the index into m_boxes and, plus one, the grid row. A new entry also means
// raising the 5 in the loops and in m_boxes.
const Box kBoxes[5] = {
    {IDC_FIND_NAMES, "Search Names", &CTreeFindDlg::m_searchNames},
    {IDC_FIND_ADDRESSES, "Search IP Addresses", &CTreeFindDlg::m_searchAddresses},
    {IDC_FIND_TERMINAL_IDS, "Search Terminal IDs", &CTreeFindDlg::m_searchTerminalIds},
    {IDC_FIND_MODELS, "Search Terminal Models", &CTreeFindDlg::m_searchModels},
    {IDC_FIND_EXACT, "Exact Match Only", &CTreeFindDlg::m_exactMatch},
};

}  // namespace

CTreeFindDlg::CTreeFindDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("IDD_" + QString::number(IDD_TREE_FIND));
    setWindowTitle("Find");
    auto* layout = new QGridLayout(this);  // children of the dialog from here on
    auto* label = new QLabel("Find ", this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(IDC_FIND_TEXT));
    label->setBuddy(m_edit);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_edit, 0, 1);
    for (int i = 0; i < 5; ++i) {
        m_boxes[i] = new QCheckBox(kBoxes[i].text, this);
        m_boxes[i]->setObjectName(QString::number(kBoxes[i].id));
        layout->addWidget(m_boxes[i], i + 1, 1);
    }
    auto* find = new QPushButton("Find", this);
    find->setObjectName("1");
    find->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    layout->addWidget(find, 0, 2);
    layout->addWidget(cancel, 1, 2);
    // accept is virtual, so this connection still runs the override below that stores the values.
    connect(find, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTreeFindDlg::Load()
{
    m_edit->setText(QString::fromStdString(m_text));
    for (int i = 0; i < 5; ++i) m_boxes[i]->setChecked(this->*kBoxes[i].flag);
}

void CTreeFindDlg::accept()
{
    // Stored before the base call ends the dialog, so whoever waits for its result already finds
    // the new values.
    m_text = m_edit->text().toStdString();
    for (int i = 0; i < 5; ++i) this->*kBoxes[i].flag = m_boxes[i]->isChecked();
    QDialog::accept();
}

int CTreeFindDlg::GetFlags() const
{
    return (m_searchNames ? FIND_NAMES : 0) | (m_searchAddresses ? FIND_ADDRESSES : 0) |
           (m_searchTerminalIds ? FIND_TERMINAL_IDS : 0) | (m_searchModels ? FIND_MODELS : 0) | (m_exactMatch ? FIND_EXACT : 0);
}
