#pragma once
// The modal picker of one node of an id hierarchy (a terminal group, a terminal, a user, a
// camera): the hierarchy below one top item standing for id 0, sorted groups first and by name.
// The items hold their ids and free them with themselves.
#include "StringArrayEx.h"
#include "TreeCtrlEx2.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CDataTable;
class CTree;

class CTermPropWizardTerminalGroupTree : public QDialog
{
    Q_OBJECT
public:
    explicit CTermPropWizardTerminalGroupTree(QWidget* parent = nullptr);
    ~CTermPropWizardTerminalGroupTree() override;

    // Runs the dialog: IDOK with m_nSelectedId the chosen id, or IDCANCEL.
    int DoModal();

    std::string m_strTitle;
    std::string m_strKeyColumn = "TerminalId";
    std::string m_strKindColumn = "Type";
    std::string m_strTopText = "Terminals";
    CTree* m_pTree = nullptr;
    // Names ("Value") by id, optionally with an integer column "NotAllowed". Not owned.
    CDataTable* m_pNames = nullptr;
    int64_t m_nSelectedId = 0;
    CStringArrayEx m_kinds;
    CTreeCtrlEx2 m_treeCtrl;

    void OnInitDialog();
    // Closes with IDOK on a selected node that is allowed; else the dialog stays open.
    void accept() override;
};
