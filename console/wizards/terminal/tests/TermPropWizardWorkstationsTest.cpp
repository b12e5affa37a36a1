/*
 * Tests the wizard page that gives display clients of type WORKSTATION their workstations, and the
 * text in which such a list is stored. Semicolons part the entries and commas their fields: type,
 * address and name for a physical machine; type, server id, object type and object id for a
 * virtual one. The constructor scripts two such clients, 6 and 9, and a small inventory of virtual
 * machines. The tests announce a dialog with ExpectWorkstation or ExpectVirtual, press the page's
 * button, then compare the visible rows and the stored text.
 */
#include "PagesFixture.h"

#include "DialogButtons.h"
#include "IPAddressCtrl.h"
#include "TermPropWizardFinishDC_WS.h"
#include "TreeCtrlVMWare.h"
#include "WorkstationEntry.h"

namespace {

struct WorkstationsTest : PagesFixture
{
    WorkstationsTest()
    {
        AnswerServers();
        // Only 6 and 9 are workstation clients. Client 1 has a name in the reply further down but
        // is absent here, so the page has to pass over it. The count in the next reply has to
        // agree with these two rows.
        transport.AnswerContaining("SqlQuery", "SELECT [id] FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION'",
                                   RowsReply(Rows({"id:3"}, {{"6"}, {"9"}})), -1);
        transport.AnswerContaining("SqlQuery", "SELECT count() FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION'",
                                   RowsReply(Rows({"count():3"}, {{"2"}})), -1);
        AnswerAlways("SELECT [id],[Name] FROM TerminalServerGroups",
                     Rows({"id:3", "Name"}, {{"6", "Admin PCs"}, {"1", "Ward Desktops"}, {"9", "Lab PCs"}}));
        // The inventory is a chain: vc (1) holds DC1 (2), which holds ts-vm (3) and lab-vm (4).
        // ExpectVirtual takes these row ids, while stored entries use the object ids vm-12 and
        // vm-13.
        transport.AnswerContaining("SqlQuery", "AS Name FROM VMObjectTree",
                                   RowsReply(Rows({"id:3", "ParentId:3", "ServerId:3", "ObjectId", "ObjectType", "Name"},
                                                  {{"1", "0", "9", "vc", "VCenter", "vc"},
                                                   {"2", "1", "9", "dc-1", "Datacenter", "DC1"},
                                                   {"3", "2", "9", "vm-12", "VirtualMachine", "ts-vm"},
                                                   {"4", "2", "9", "vm-13", "VirtualMachine", "lab-vm"}})),
                                   -1);
        // Server 9 is named vc.plant, and that name stands in place of the root vc in a displayed
        // path such as vc.plant\DC1\ts-vm.
        transport.AnswerContaining("SqlQuery", "FROM VMServer",
                                   RowsReply(Rows({"ServerId:3", "Attribute", "Value"}, {{"9", "Type", "VMWare"}, {"9", "Name", "vc.plant"}})),
                                   -1);
        // A list that is already stored for a client. It holds vm-13, which makes lab-vm count as
        // used elsewhere and leaves ts-vm free.
        transport.AnswerContaining("SqlQuery", "FROM ConfigurationOverride WHERE",
                                   RowsReply(Rows({"Value"}, {{"PhysicalMachine,127.0.0.3,Other;VirtualMachine,9,VirtualMachine,vm-13"}})),
                                   -1);
        // The object ids 1 to 4 in this reply and the next have to match the tree above, since the
        // three describe the same machines.
        transport.AnswerContaining("SqlQuery", "FROM VMObject JOIN VMObjectIdMap",
                                   RowsReply(Rows({"ObjectId:3", "Property", "Value"},
                                                  {{"1", "Name", "vc"}, {"1", "Type", "VCenter"}, {"2", "Name", "DC1"},
                                                   {"2", "Type", "Datacenter"}, {"3", "Name", "ts-vm"}, {"3", "Type", "VirtualMachine"},
                                                   {"4", "Name", "lab-vm"}, {"4", "Type", "VirtualMachine"}})),
                                   -1);
        transport.AnswerContaining("SqlQuery", "VirtualObjectType FROM VMObjectTree JOIN VMObjectIdMap",
                                   RowsReply(Rows({"ObjectId:3", "ParentId:3", "VirtualObjectId", "VirtualObjectType"},
                                                  {{"1", "0", "vc", "VCenter"}, {"2", "1", "dc-1", "Datacenter"},
                                                   {"3", "2", "vm-12", "VirtualMachine"}, {"4", "2", "vm-13", "VirtualMachine"}})),
                                   -1);
    }
    // The client in the middle of the default list is not a workstation one, so a walk over the
    // page goes from 6 straight to 9.
    void Open(const std::string& clients = "6;1;9")
    {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"TerminalServerGroup", clients}});
        MakeSheet();
    }
    // Reading points config->Overrides at the client and leaves it there, although the method is
    // const. A client without a Workstations row gives "(none)", which keeps it apart from a list
    // stored as empty.
    std::string Stored(int64_t client) const
    {
        config->Overrides.SetOverrideObject("TerminalServerGroup", client);
        const int64_t row = config->Overrides.FindAttribute("Workstations");
        return row < 0 ? "(none)" : config->Overrides.GetString(row, "Value");
    }
    std::string Title() const { return Control<QLabel>(IDC_DC_NAME)->text().toStdString(); }
    std::string Rows778() const
    {
        std::string text;
        auto* list = Control<CListCtrl>(IDC_WORKSTATIONS);
        // The semicolon after each row makes an empty list "" and a list of one row "Desk A;".
        for (int row = 0; row < list->GetItemCount(); ++row) text += list->GetItemText(row, 0) + ";";
        return text;
    }
    // Dialog 779 filled with the address (unless empty) and the name, then its button 1.
    void ExpectWorkstation(const std::string& address, const std::string& name, bool hostNames = false)
    {
        // The handler runs later, when the page opens the dialog, so it keeps copies of the
        // arguments and no references to them.
        prompts.ExpectDialog("IDD_779", [=](QDialog& dialog) {
            auto* control = DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS);
            EXPECT_EQ(control->isHidden(), hostNames);
            // The caller passes only the last number of the address: "9" becomes 127.0.0.9.
            if (!address.empty()) control->SetAddress(127, 0, 0, uint8_t(std::stoi(address)));
            DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->setText(QString::fromStdString(name));
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
    }
    void ExpectVirtual(int64_t id)
    {
        prompts.ExpectDialog("IDD_780", [id](QDialog& dialog) {
            EXPECT_FALSE(dialog.findChild<QPushButton*>("1")->isEnabled()) << "nothing chosen yet";
            // The selection has to come before the click, because button 1 starts disabled and a
            // disabled button ignores the mouse.
            DialogItem<CTreeCtrlVMWare>(dialog, IDC_VIRTUAL_TREE)->SelectId(id);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
    }
};

TEST(WorkstationEntryTest, StoredListsReadSafely)
{
    // The text has four parts between its semicolons, and the empty one yields no entry, which
    // leaves 3. The ASSERT ends the test on another count, as the lines below index the entries.
    const auto entries = SplitWorkstations("PhysicalMachine,127.0.0.9;;VirtualMachine,9,VirtualApp;x,a,b,c");
    ASSERT_EQ(entries.size(), 3u);
    const CWorkstationEntry physical = PhysicalWorkstation(entries[0]);
    EXPECT_EQ(physical.address, "127.0.0.9");
    EXPECT_EQ(physical.displayName, "") << "a missing field reads empty";
    EXPECT_TRUE(IsVirtualWorkstation(entries[1]));
    // An unknown type such as x is read as a physical machine: a becomes the address, b the name,
    // and the fourth field c is dropped.
    EXPECT_EQ(PhysicalWorkstation(entries[2]).Format(), "PhysicalMachine,a,b");
    // Comma and semicolon separate fields and entries, so a name that held one would be split when
    // the list is read again.
    EXPECT_FALSE(IsStorableWorkstationText("a,b"));
    EXPECT_FALSE(IsStorableWorkstationText("a;b"));
    EXPECT_TRUE(IsStorableWorkstationText("Desk A"));
}

TEST_F(WorkstationsTest, ThePageVisitsEachWorkstationDisplayClientBothWays)
{
    Open();
    Run([&] {
        Show(IDD_FINISH_DC_WS);
        EXPECT_EQ(Title(), "Select workstations for Display Client 'Admin PCs'");
        // Next stays disabled as long as the client has no workstation; the first one added
        // enables it.
        EXPECT_EQ(Buttons(), "100");
        EXPECT_EQ(Control<QLabel>(IDC_WORKSTATIONS_HINT)->text().toStdString(), "Add one or more workstations to this display client");
        ExpectWorkstation("9", "Desk A");
        Check(IDC_ADD_WORKSTATION);
        EXPECT_EQ(Stored(6), "PhysicalMachine,127.0.0.9,Desk A");
        EXPECT_EQ(Buttons().substr(0, 2), "11");
        // Next changes the client and not the page while a workstation client is still to come.
        // After the last one it leads on to IDD_SERVER_GROUP_OPTIONS.
        Click(ID_WIZNEXT);
        EXPECT_EQ(Title(), "Select workstations for Display Client 'Lab PCs'");
        EXPECT_EQ(Rows778(), "");
        ExpectWorkstation("5", "");
        Check(IDC_ADD_WORKSTATION);
        EXPECT_EQ(Rows778(), "127.0.0.5;") << "no display name: the address";
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_SERVER_GROUP_OPTIONS);
        Show(IDD_FINISH_DC_WS);
        EXPECT_EQ(Title(), "Select workstations for Display Client 'Lab PCs'") << "coming back starts from the last";
        Click(ID_WIZBACK);
        EXPECT_EQ(Title(), "Select workstations for Display Client 'Admin PCs'");
        EXPECT_EQ(Rows778(), "Desk A;");
        // Back works the same way in reverse: it leaves the page only from the first client.
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_SERVERS);
        sheet->reject();
    });
}

TEST_F(WorkstationsTest, AnEmptyListIsStoredEmptyAndNamesMayNotHoldSeparators)
{
    Open();
    Run([&] {
        Show(IDD_FINISH_DC_WS);
        // The boxes are announced inside the handler because they open on top of this dialog. A
        // refusal leaves the dialog open with result 0, so the same one is tried with a bad name,
        // then without an address, and at last cancelled with button 2.
        prompts.ExpectDialog("IDD_779", [&](QDialog& dialog) {
            DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->setText("a;b");
            DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS)->SetAddress(127, 0, 0, 4);
            prompts.ExpectBox("may not contain", IDOK);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), 0) << "refused";
            DialogItem<QLineEdit>(dialog, IDC_WORKSTATION_NAME)->setText("ab");
            DialogItem<CIPAddressCtrl>(dialog, IDC_WORKSTATION_ADDRESS)->ClearAddress();
            prompts.ExpectBox("IP address", IDOK);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), 0) << "no address";
            QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
            return dialog.result();
        });
        Check(IDC_ADD_WORKSTATION);
        EXPECT_EQ(Rows778(), "");
        Click(ID_WIZBACK);
        // The text is empty and not "(none)": the row is written even though no workstation was
        // added.
        EXPECT_EQ(Stored(6), "");
        sheet->reject();
    });
}

TEST_F(WorkstationsTest, WithANameServerTheHostNameIsStoredWithoutAddress)
{
    Open();
    // Set after Open, which makes a new configuration, and before Show, so that the page finds it
    // when it opens.
    config->NameServer = true;
    Run([&] {
        Show(IDD_FINISH_DC_WS);
        ExpectWorkstation("", "lab-host", true);
        Check(IDC_ADD_WORKSTATION);
        // The address is empty but keeps its comma, so the name is still the third field.
        EXPECT_EQ(Stored(6), "PhysicalMachine,,lab-host");
        sheet->reject();
    });
}

TEST_F(WorkstationsTest, ARemovedMachineCanBeAddedAgainButOneUsedElsewhereCannot)
{
    Open();
    // The list goes in after Open, as MakeConfig makes a new object with its own overrides.
    // SetOverrideObject comes first because it says whose attribute SetAttribute writes.
    config->Overrides.SetOverrideObject("TerminalServerGroup", 6);
    config->Overrides.SetAttribute("Workstations", "VirtualMachine,9,VirtualMachine,vm-77;PhysicalMachine,127.0.0.8,Old");
    Run([&] {
        Show(IDD_FINISH_DC_WS);
        EXPECT_EQ(Rows778(), "Old;") << "a machine gone from the inventory is dropped";
        ExpectVirtual(3);
        Check(IDC_ADD_VIRTUAL);
        EXPECT_EQ(Rows778(), "Old;vc.plant\\DC1\\ts-vm;");
        // The stored text has lost vm-77 as well, so adding a machine also removes the entry that
        // was no longer shown.
        EXPECT_EQ(Stored(6), "PhysicalMachine,127.0.0.8,Old;VirtualMachine,9,VirtualMachine,vm-12");
        // Row 1 is the machine just added, and Old is row 0.
        Control<CListCtrl>(IDC_WORKSTATIONS)->SetItemSelected(1, true);
        Check(IDC_REMOVE_WORKSTATION);
        EXPECT_EQ(Rows778(), "Old;");
        // Removing the machine has to free it at once, within the same visit to the page, so that
        // this second attempt meets no message.
        ExpectVirtual(3);
        Check(IDC_ADD_VIRTUAL);
        EXPECT_EQ(Rows778(), "Old;vc.plant\\DC1\\ts-vm;") << "no used message";
        // Id 4 is lab-vm, whose vm-13 stands in the scripted list of another client. The box
        // refuses it and the rows stay as they were.
        ExpectVirtual(4);
        prompts.ExpectBox("has already been used by another Workstation Display Client", IDOK);
        Check(IDC_ADD_VIRTUAL);
        EXPECT_EQ(Rows778(), "Old;vc.plant\\DC1\\ts-vm;");
        sheet->reject();
    });
}

}  // namespace
