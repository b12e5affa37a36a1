/*
 * Edits who is told about events: the mail server and return address, a list of e-mail addresses,
 * and the terminals that show messages. OnInitDialog wires the buttons and loads the terminal tree
 * and names from the server; OnSetActive then fills the controls from the configuration's
 * properties. The e-mail addresses live in their list box until Leave collects them, while the
 * chosen terminal ids live in m_terminals and the list box only mirrors them. Adding or deleting a
 * terminal must therefore change both.
 */
#include "BVConfigRecipients.h"

#include "AdminIds.h"
#include "BVConfigEmailDlg.h"
#include "BrevaneNodeConfiguration.h"
#include "DialogButtons.h"
#include "DistinctList.h"
#include "DlgTemplateBuilder.h"
#include "IdList.h"
#include "QtText.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "TerminalNames.h"
#include "UserPrompts.h"
#include "VyxListBox.h"
#include "WizardSheet.h"

#include <QLineEdit>
#include <QPushButton>

#include <vector>

CBVConfigRecipients::CBVConfigRecipients()
    : CBVConfigPage(IDD_BVCONFIG_RECIPIENTS, 229, 230, PSWIZB_BACK | PSWIZB_NEXT)
{
}

void CBVConfigRecipients::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("E-Mail", 0, QRect(7, 0, 150, 128), -1);
    builder.AddStatic("SMTP Server", 0, QRect(14, 12, 136, 8), -1);
    AddEdit(builder, QRect(14, 21, 136, 13), IDC_SMTP_SERVER);
    builder.AddStatic("E-mail Return Address", 0, QRect(14, 37, 136, 8), -1);
    AddEdit(builder, QRect(14, 46, 136, 13), IDC_RETURN_ADDRESS);
    builder.AddStatic("E-mail Addresses", 0, QRect(14, 62, 136, 8), -1);
    builder.AddControl<VyxListBox>(QRect(14, 71, 136, 36), IDC_EMAIL_LIST);
    builder.AddButton("Add", 0, QRect(14, 110, 40, 14), IDC_EMAIL_ADD);
    builder.AddButton("Delete", 0, QRect(60, 110, 40, 14), IDC_EMAIL_DELETE);
    builder.AddGroupBox("Messages", 0, QRect(162, 0, 148, 128), -1);
    builder.AddStatic("Terminals", 0, QRect(169, 12, 134, 8), -1);
    builder.AddControl<VyxListBox>(QRect(169, 21, 134, 86), IDC_MESSAGE_TERMINALS);
    builder.AddButton("Add", 0, QRect(169, 110, 40, 14), IDC_TERMINAL_ADD);
    builder.AddButton("Delete", 0, QRect(215, 110, 40, 14), IDC_TERMINAL_DELETE);
    AddStatusLine(builder);
}

void CBVConfigRecipients::OnInitDialog()
{
    for (int id : {IDC_EMAIL_LIST, IDC_MESSAGE_TERMINALS}) {
        auto* list = Item<VyxListBox>(id);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(true);
    }
    Handle(Item<QPushButton>(IDC_EMAIL_ADD), &QPushButton::clicked, [this] { OnAddEmail(); });
    Handle(Item<QPushButton>(IDC_EMAIL_DELETE), &QPushButton::clicked, [this] { OnDeleteEmail(); });
    Handle(Item<VyxListBox>(IDC_EMAIL_LIST), &VyxListBox::itemDoubleClicked, [this] { OnEditEmails(); });
    Handle(Item<QPushButton>(IDC_TERMINAL_ADD), &QPushButton::clicked, [this] { OnAddTerminal(); });
    Handle(Item<QPushButton>(IDC_TERMINAL_DELETE), &QPushButton::clicked, [this] { OnDeleteTerminal(); });
    // textEdited fires for typing but not for setText, so filling the box in OnSetActive does not
    // write the property back.
    Handle(Item<QLineEdit>(IDC_SMTP_SERVER), &QLineEdit::textEdited, [this] {
        SetProperty("SMTPServer", FromQ(Item<QLineEdit>(IDC_SMTP_SERVER)->text()));
        UpdateStatus();
    });
    CServer* server = Config->GetServer();
    // Without a server m_tree and m_names stay empty; AddTerminalItem and OnAddTerminal both allow
    // for that.
    if (!server) return;
    CDataTable tree;
    if (QueryTerminalTree(server, tree)) m_tree.Build(tree, "ParentId", "TerminalId");
    QueryTerminalNames(server, m_names);
    MarkTerminalsAllowed(server, m_names);
}

void CBVConfigRecipients::AddTerminalItem(int64_t id)
{
    // m_names has no TerminalId column until the query has filled it. The item then gets an empty
    // text but still carries its id, so it can be selected and deleted.
    const std::string path =
        m_names.FindColumn("TerminalId") ? m_tree.GetPathName(id, m_names, "TerminalId", "Value", true) : std::string();
    Item<VyxListBox>(IDC_MESSAGE_TERMINALS)->AddString(path, intptr_t(id));
}

void CBVConfigRecipients::OnSetActive()
{
    // The page can be activated again after Back or Next, so both lists are emptied before they
    // are refilled.
    auto* emails = Item<VyxListBox>(IDC_EMAIL_LIST);
    emails->clear();
    for (const std::string& address : SplitDistinctList(Property("EmailAddresses"))) emails->AddString(address, 0);
    m_terminals = ParseIdList(Property("MessageTerminals"));
    Item<VyxListBox>(IDC_MESSAGE_TERMINALS)->clear();
    for (int64_t id : m_terminals) AddTerminalItem(id);
    Item<QLineEdit>(IDC_SMTP_SERVER)->setText(ToQ(Property("SMTPServer")));
    Item<QLineEdit>(IDC_RETURN_ADDRESS)->setText(ToQ(Property("SMTPReturnPath")));
    UpdateStatus();
}

void CBVConfigRecipients::UpdateStatus()
{
    // An empty server name matters only when the configuration uses e-mail notification. The text
    // is a reminder: Leave returns true even while it shows.
    const bool missing = Config->UsesEmailNotification() && Item<QLineEdit>(IDC_SMTP_SERVER)->text().isEmpty();
    ShowStatus(missing ? "Please enter an SMTP Server." : "");
}

void CBVConfigRecipients::OnAddEmail()
{
    CBVConfigEmailDlg dialog(GetWindow());
    if (dialog.DoModal() == IDOK) Item<VyxListBox>(IDC_EMAIL_LIST)->AddString(dialog.Text, 0);
}

void CBVConfigRecipients::OnDeleteEmail() { Item<VyxListBox>(IDC_EMAIL_LIST)->DeleteSelectedStrings(); }

void CBVConfigRecipients::OnEditEmails()
{
    auto* emails = Item<VyxListBox>(IDC_EMAIL_LIST);
    // The items are gathered before a dialog opens, because replacing one in a sorted list shifts
    // the rows of others. Pointers stay usable where row numbers would not.
    std::vector<QListWidgetItem*> selected;
    for (int row = 0; row < emails->count(); ++row)
        if (emails->item(row)->isSelected()) selected.push_back(emails->item(row));
    for (QListWidgetItem* item : selected) {
        CBVConfigEmailDlg dialog(GetWindow());
        dialog.Text = FromQ(item->text());
        if (dialog.DoModal() == IDOK) {
            // takeItem only detaches the item and hands over its ownership, so it must be deleted
            // here. The new text goes in as a fresh entry.
            delete emails->takeItem(emails->row(item));
            emails->AddString(dialog.Text, 0);
        } else {
            item->setSelected(false);
        }
    }
}

void CBVConfigRecipients::OnAddTerminal()
{
    if (!Config->GetServer()) return;
    CTermPropWizardTerminalGroupTree picker(GetWindow());
    picker.m_strTitle = "Select Terminal";
    picker.m_pTree = &m_tree;
    picker.m_pNames = &m_names;
    // A terminal that is already in m_terminals is dropped silently, so picking it twice adds no
    // second entry.
    if (picker.DoModal() != IDOK || m_terminals.Find(picker.m_nSelectedId) >= 0) return;
    AddTerminalItem(picker.m_nSelectedId);
    m_terminals.Add(picker.m_nSelectedId);
}

void CBVConfigRecipients::OnDeleteTerminal()
{
    auto* terminals = Item<VyxListBox>(IDC_MESSAGE_TERMINALS);
    std::vector<intptr_t> ids;
    // The ids must be read while the items still exist. Leave saves m_terminals and not the list
    // box, so removing only the rows would keep the terminals in the configuration.
    terminals->GetSelectedItemData(ids);
    for (intptr_t id : ids) m_terminals.RemoveValue(id);
    terminals->DeleteSelectedStrings();
}

bool CBVConfigRecipients::Leave()
{
    std::vector<std::string> addresses;
    Item<VyxListBox>(IDC_EMAIL_LIST)->GetAllStrings(addresses);
    // The addresses are stored as one string joined by semicolons: entries a and b become a;b.
    SetProperty("EmailAddresses", CStringArrayEx(addresses, ';').Join());
    SetProperty("MessageTerminals", m_terminals.ToString());
    SetProperty("SMTPServer", FromQ(Item<QLineEdit>(IDC_SMTP_SERVER)->text()));
    SetProperty("SMTPReturnPath", FromQ(Item<QLineEdit>(IDC_RETURN_ADDRESS)->text()));
    return true;
}
