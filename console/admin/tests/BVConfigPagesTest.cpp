/*
 * Checks the wizard's pages by working their controls and comparing the configuration the sheet
 * holds. Some edits reach that configuration at once and others only when the page is left, and
 * many expectations stand before or after Next for that reason. The steps end with reject, which
 * closes the modal sheet so that Run can return. Expected boxes and dialogs are registered before
 * the click that brings them up. Two tests loop over server versions or replies and reset the
 * sheet each time.
 */
#include "AddressField.h"
#include "AdminIds.h"
#include "BVConfigFixture.h"
#include "BVConfigMulticast.h"
#include "BVConfigSecurity.h"
#include "DialogButtons.h"
#include "IPAddressCtrl.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "VyxIndexedListControl.h"
#include "VyxListBox.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

using BVConfigPagesTest = BVConfigFixture;

std::vector<std::string> Items(const VyxIndexedListControl& list)
{
    std::vector<std::string> texts;
    list.GetAllTexts(texts);
    return texts;
}

TEST_F(BVConfigPagesTest, EventActionsReadExactlyAndWriteEmailFirst)
{
    // The two values differ in how they match. "MESSAGE;EMAIL" ticks both of its boxes, although
    // in the other order, while lower-case "email" is not recognised and ticks none.
    AnswerSettings({{"TerminalConfigEvent", "MESSAGE;EMAIL"}, {"InstallFirmwareEvent", "email"},
                    {"SMTPServer", "mail.plant"}});
    Run([&] {
        GoTo(IDD_BVCONFIG_MESSAGES);
        EXPECT_TRUE(Control<QCheckBox>(1304)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(1305)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(1306)->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(1307)->isChecked());
        Next();
        // Leaving the page rewrites the values from the boxes: the order becomes EMAIL first, and
        // the unrecognised text is replaced by an empty value.
        EXPECT_EQ(Property("TerminalConfigEvent"), "EMAIL;MESSAGE");
        EXPECT_EQ(Property("InstallFirmwareEvent"), "");
        sheet->reject();
    });
}

TEST_F(BVConfigPagesTest, TheSmtpMessageFollowsTheEmailBoxesAndTheFieldAtOnce)
{
    AnswerSettings();
    Run([&] {
        GoTo(IDD_BVCONFIG_MESSAGES);
        EXPECT_EQ(SheetButtons(*sheet), "111");
        // Ticking an e-mail box while the server field is empty brings up the message, and the
        // last button digit falls from 1 to 0.
        ClickControl(1083);
        EXPECT_EQ(Status(), "Please enter an SMTP Server.");
        EXPECT_EQ(SheetButtons(*sheet), "110");
        // A message box changes nothing until the page is left.
        ClickControl(1301);
        EXPECT_EQ(Property("TerminalServerConnectionEvent"), "");
        // The message does not hold the page: Next still works and the same text appears on the
        // following one.
        Next();
        EXPECT_EQ(Status(), "Please enter an SMTP Server.");
        // A single character is enough to clear the message, and it is stored without leaving the
        // page.
        Type(IDC_SMTP_SERVER, "m");
        EXPECT_EQ(Status(), "");
        EXPECT_EQ(SheetButtons(*sheet), "111");
        EXPECT_EQ(Property("SMTPServer"), "m");
        sheet->reject();
    });
}

TEST_F(BVConfigPagesTest, RecipientsLoadDistinctAndTheTerminalPickerTakesTerminalsOnly)
{
    // Addresses are trimmed, and empty or repeated ones dropped, which leaves a@plant and b@plant.
    // Of the terminals, "x" is no number and the second 21 is a repeat; 99 is not in the tree but
    // is kept and shows as an empty text.
    AnswerSettings({{"EmailAddresses", "b@plant; a@plant ;;b@plant;"}, {"MessageTerminals", "21;x;99;21"}});
    Run([&] {
        GoTo(IDD_BVCONFIG_RECIPIENTS);
        std::vector<std::string> emails;
        Control<VyxListBox>(IDC_EMAIL_LIST)->GetAllStrings(emails);
        EXPECT_EQ(emails, (std::vector<std::string>{"a@plant", "b@plant"}));
        std::vector<std::string> terminals;
        Control<VyxListBox>(IDC_MESSAGE_TERMINALS)->GetAllStrings(terminals);
        EXPECT_EQ(terminals, (std::vector<std::string>{"", "Ward\\Desk-2"}));
        prompts.ExpectDialog("IDD_367", [](QDialog& shown) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(shown);
            EXPECT_EQ(picker.windowTitle().toStdString(), "Select Terminal");
            // Id 10 is the group, so accepting it leaves the picker open with result 0; terminal
            // 20 is then taken.
            picker.m_treeCtrl.SelectId(10);
            picker.accept();
            EXPECT_EQ(picker.result(), 0);
            picker.m_treeCtrl.SelectId(20);
            picker.accept();
            return picker.result();
        });
        ClickControl(IDC_TERMINAL_ADD);
        prompts.ExpectDialog("IDD_367", [](QDialog& shown) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(shown);
            // Terminal 21 is already in the list, so choosing it again must add nothing.
            picker.m_treeCtrl.SelectId(21);
            picker.accept();
            return picker.result();
        });
        ClickControl(IDC_TERMINAL_ADD);
        prompts.ExpectDialog("IDD_349", [&](QDialog& dialog) {
            // A semicolon separates stored addresses, so a text containing one is refused and the
            // dialog stays open until a single address is entered.
            DialogItem<QLineEdit>(dialog, IDC_EMAIL_ADDRESS)->setText("c@plant;d@plant");
            prompts.ExpectBox("Please enter a valid E-mail address", IDOK);
            QTest::mouseClick(DialogItem<QPushButton>(dialog, IDOK), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), 0);
            DialogItem<QLineEdit>(dialog, IDC_EMAIL_ADDRESS)->setText("c@plant");
            QTest::mouseClick(DialogItem<QPushButton>(dialog, IDOK), Qt::LeftButton);
            return dialog.result();
        });
        ClickControl(IDC_EMAIL_ADD);
        Next();
        EXPECT_EQ(Property("EmailAddresses"), "a@plant;b@plant;c@plant");
        // The ids are stored in the order they were read, with the new 20 last, and not in the
        // order shown. The unknown 99 survives.
        EXPECT_EQ(Property("MessageTerminals"), "21;99;20");
        sheet->reject();
    });
}

TEST_F(BVConfigPagesTest, SecurityRightsByCommonBitsWithForeignBitsDroppedAndGroupsGuarded)
{
    AnswerSettings();
    // Below version 10 the page offers its own list of nine rights and does not ask the server for
    // roles.
    server.Version = 9;
    Run([&] {
        GoTo(IDD_BVCONFIG_SECURITY);
        auto& available = *Control<VyxIndexedListControl>(IDC_RIGHTS_AVAILABLE);
        auto& allowed = *Control<VyxIndexedListControl>(IDC_RIGHTS_ALLOWED);
        auto* combo = Control<QComboBox>(IDC_GROUP_COMBO);
        EXPECT_EQ(combo->currentText(), "Corviskline Administrators");
        EXPECT_EQ(Items(available).size() + Items(allowed).size(), 9u);
        EXPECT_FALSE(allowed.isEnabled());
        prompts.ExpectBox("This group cannot be deleted", IDOK);
        ClickControl(IDC_DELETE_GROUP);
        // The delete is refused, yet the combo box ends with no group selected and the allowed
        // list empty.
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_TRUE(Items(allowed).empty());
        // "Lab": 67 = Connect (3) and Administer Terminal Servers (64).
        combo->setCurrentIndex(combo->findText("Lab"));
        // Changing the index from code does not emit activated, which Qt keeps for user actions,
        // so the test emits it itself.
        emit combo->activated(combo->currentIndex());
        EXPECT_EQ(Items(allowed), (std::vector<std::string>{"Connect", "Administer Terminal Servers"}));
        // "nurses": 1 shares a bit with Connect.
        combo->setCurrentIndex(combo->findText("nurses"));
        emit combo->activated(combo->currentIndex());
        EXPECT_EQ(Items(allowed), (std::vector<std::string>{"Connect"}));
        allowed.SetItemSelected(0, true);
        emit allowed.doubleClicked(allowed.model()->index(0, 0));
        EXPECT_TRUE(Items(allowed).empty());
        // One double click moves the whole selection: Connect, taken away just before, comes back
        // together with Shadow.
        available.SetItemSelected(0, true);
        available.SetItemSelected(1, true);
        emit available.doubleClicked(available.model()->index(0, 0));
        EXPECT_EQ(Items(allowed), (std::vector<std::string>{"Connect", "Shadow"}));
        prompts.ExpectDialog("IDD_166", [](QDialog& dialog) {
            // "LAB" collides with "Lab" because letter case is ignored; the row count of 3 below
            // confirms that nothing was added.
            DialogItem<QLineEdit>(dialog, 1091)->setText("LAB");
            dialog.accept();
            return IDOK;
        });
        prompts.ExpectBox("Group already exists", IDOK);
        ClickControl(IDC_ADD_USER_GROUP);
        EXPECT_EQ(prompts.Boxes().back(), "Duplicate Group Name|Group already exists");
        Next();
        const CDataTable& groups = sheet->Configuration.Permissions.Rows;
        // Row 1 is "nurses": it began with 1, lost Connect, then gained Connect (3) and Shadow
        // (4), so 7 is stored.
        EXPECT_EQ(groups.GetInt64(1, "Permissions"), 7);
        // Every bit of Lab's 67 belongs to a listed right, so storing keeps it.
        EXPECT_EQ(groups.GetInt64(2, "Permissions"), 67);
        EXPECT_EQ(groups.GetRowCount(), 3);
        sheet->reject();
    });
}

TEST_F(BVConfigPagesTest, SecurityListsTheServersRolesFromVersionTen)
{
    AnswerSettings();
    Run([&] {
        GoTo(IDD_BVCONFIG_SECURITY);
        auto* combo = Control<QComboBox>(IDC_GROUP_COMBO);
        combo->setCurrentIndex(combo->findText("Lab"));
        emit combo->activated(combo->currentIndex());
        // Lab's 67 shares bits with Connect's 3 but none with 4 or 512, so the other two roles
        // stay on the available side.
        EXPECT_EQ(Items(*Control<VyxIndexedListControl>(IDC_RIGHTS_ALLOWED)), (std::vector<std::string>{"Connect"}));
        EXPECT_EQ(Items(*Control<VyxIndexedListControl>(IDC_RIGHTS_AVAILABLE)),
                  (std::vector<std::string>{"Shadow", "Edit Terminals"}));
        // Choosing another group is what stores the rights of the one before, without Next.
        combo->setCurrentIndex(combo->findText("nurses"));
        emit combo->activated(combo->currentIndex());
        // Lab's 64 is no right of this server's: dropped when Lab's rights were stored.
        EXPECT_EQ(sheet->Configuration.Permissions.Rows.GetInt64(2, "Permissions"), 3);
        sheet->reject();
    });
}

TEST_F(BVConfigPagesTest, SecurityWritesNoRightsBackWhenTheServersRolesCannotBeRead)
{
    // A refused right (outs unset), a refusal that closes the connection, and a catalogue without rows.
    for (const std::string& reply : {std::string("5"), std::string("0x80070005"),
                                     ExecReply(Table({"Name", "Description", "MaskValue:int"}, {}))}) {
        // The reply must be in place before AnswerSettings reads it, and the sheet is dropped so
        // that Run opens a new one against the changed answers.
        rolesReply = reply;
        AnswerSettings();
        sheet.reset();
        Run([&] {
            GoTo(IDD_BVCONFIG_SECURITY);
            auto* combo = Control<QComboBox>(IDC_GROUP_COMBO);
            auto& allowed = *Control<VyxIndexedListControl>(IDC_RIGHTS_ALLOWED);
            combo->setCurrentIndex(combo->findText("Lab"));
            emit combo->activated(combo->currentIndex());
            // Even a double click in the list, followed by a change of group and Next, must leave
            // the stored masks at 1 and 67. Without known roles, a mask rebuilt from the lists
            // would lose rights.
            emit allowed.doubleClicked(allowed.model()->index(0, 0));
            combo->setCurrentIndex(combo->findText("nurses"));
            emit combo->activated(combo->currentIndex());
            Next();
            const CDataTable& groups = sheet->Configuration.Permissions.Rows;
            EXPECT_EQ(groups.GetInt64(1, "Permissions"), 1) << reply;
            EXPECT_EQ(groups.GetInt64(2, "Permissions"), 67) << reply;
            sheet->reject();
        });
    }
}

TEST_F(BVConfigPagesTest, MulticastAddressChecks)
{
    const std::vector<std::pair<std::string, bool>> cases = {{"224.0.0.2", false},       {"224.0.0.3", true},
                                                             {"239.255.255.255", true}, {"240.0.0.1", false},
                                                             {"223.255.255.255", false}, {"", false}};
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(MulticastCheck(address, 1758, 60, 2, 1).empty(), valid) << address;
    // Port 0 is out of range here as well, so this also fixes the order: the IGMP version is
    // reported before the port.
    EXPECT_EQ(MulticastCheck("224.100.100.100", 0, 60, 3, 1), "Please enter an IGMP version of 1 or 2");
    EXPECT_EQ(MulticastCheck("224.100.100.100", 70000, 60, 2, 1), "Please enter a multicast port between 1 and 65535");
}

TEST_F(BVConfigPagesTest, MulticastPacketSizeKeepsThePageFromVersionNineAndIsHiddenBelow)
{
    for (int version : {8, 9}) {
        AnswerSettings();
        server.Version = version;
        sheet.reset();
        Run([&] {
            GoTo(IDD_BVCONFIG_MULTICAST);
            EXPECT_EQ(Control<QLineEdit>(IDC_MAX_PACKET)->isVisible(), version >= 9);
            // 511 is one below the lower limit. From version 9 it brings the box and keeps the
            // page; at version 8 the field is hidden, its value is not checked and Next goes on.
            Type(IDC_MAX_PACKET, "511");
            if (version >= 9) prompts.ExpectBox("Please enter a value between 512 and 1432", IDOK);
            Next();
            EXPECT_EQ(ShownPageOf(*sheet), version >= 9 ? IDD_BVCONFIG_MULTICAST : IDD_BVCONFIG_SHADOW);
            sheet->reject();
        });
    }
}

TEST_F(BVConfigPagesTest, MulticastDefaultsThenCancelSendNothingAndEnableWritesAtOnce)
{
    // Port 0 is reported as soon as the page shows, even with multicast switched off.
    AnswerSettings({{"EnableMulticast", "0"}, {"MulticastPort", "0"}});
    const int result = Run([&] {
        GoTo(IDD_BVCONFIG_MULTICAST);
        EXPECT_EQ(Status(), "Please enter a multicast port between 1 and 65535");
        EXPECT_EQ(SheetButtons(*sheet), "110");
        ClickControl(IDC_MULTICAST_ADVANCED);
        EXPECT_TRUE(Control<QWidget>(IDC_MULTICAST_PORT)->isVisible());
        // The advanced button reveals the fields, but they stay disabled while multicast is off.
        EXPECT_FALSE(Control<QWidget>(IDC_MULTICAST_PORT)->isEnabled());
        ClickControl(IDC_ENABLE_MULTICAST);
        EXPECT_EQ(Property("EnableMulticast"), "1");
        // The second click switches multicast off again; the first had written "1" to the
        // configuration at once.
        ClickControl(IDC_ENABLE_MULTICAST);
        // Defaults fill the field and clear the message, yet the stored port stays 0 because the
        // page has not been left.
        ClickControl(IDC_MULTICAST_DEFAULTS);
        EXPECT_EQ(Control<QLineEdit>(IDC_MULTICAST_PORT)->text(), "1758");
        EXPECT_EQ(Status(), "");
        EXPECT_EQ(Property("MulticastPort"), "0");
        sheet->reject();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Writes(transport.Calls()), "");
}

} // namespace
