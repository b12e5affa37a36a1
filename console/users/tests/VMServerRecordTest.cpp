/*
 * Tests a vCenter server record first by itself and then through its wizard. The record tests set
 * values directly and check the validation messages, the duplicate check and the exact statements
 * a save sends. The wizard tests run the sheet with a callback that edits fields, reads the status
 * line and button states, and presses Finish, after which the record must hold the new values.
 * Replies for the other records are queued before the sheet runs, because the page validates as
 * soon as it is shown.
 */
#include "BlowFish.h"
#include "GoldenDump.h"
#include "HostLookup.h"
#include "IPAddressCtrl.h"
#include "VCenterFixture.h"
#include "VCenterIds.h"
#include "VMServerPropWizard.h"
#include "VMServerPropWizardName.h"
#include "WizardDriver.h"

#include <QLabel>
#include <QLineEdit>

#include <tuple>

namespace {

using VMServerRecordTest = VCenterFixture;

TEST_F(VMServerRecordTest, NamesAndAddressesAreCheckedInOrder)
{
    const std::string characters = "VM Server name may use letters, spaces, numbers, hyphens (-), and underscores (_) only.";
    // (name server, name, address, refusal or "" when it passes)
    const std::vector<std::tuple<bool, std::string, std::string, std::string>> cases{
        {false, "!vc", "10.0.0.9", characters},
        {false, "v!c", "10.0.0.9", characters},
        {false, "vc!", "10.0.0.9", characters},
        {false, "it's", "10.0.0.9", characters},
        {false, "", "10.0.0.9", "Please enter a VM Server name"},
        {false, "Plant VC-1_b", "10.0.0.9", ""},
        {false, "Plant", "10.0.0.9", "VCenter Server 'Plant' is already defined."},
        {false, "plant", "10.0.0.9", ""},
        {false, "Other", "10.0.0.5", "IP Address '10.0.0.5' is already used by another VCenter Server."},
        {false, "Other", "", "Enter a valid IP Address"},
        {false, "Other", "0.0.0.0", "Enter a valid IP Address"},
        {false, "Other", "255.255.255.255", "Enter a valid IP Address"},
        {false, "Other", "10.0.0.256", "Enter a valid IP Address"},
        {true, "Other", "", ""},
    };
    for (const auto& [nameServer, name, address, refusal] : cases) {
        // Each case needs a new record, because a record reads the others only once and would go
        // on using the rows of the case before.
        auto record = NewRecord(nameServer);
        // With a name server the other record's address is empty too, so the last case also shows
        // that two empty addresses do not clash.
        AnswerOthers({{"Name", "Plant"}, {"IPAddress", nameServer ? "" : "10.0.0.5"}});
        record->SetValue("Name", name);
        record->SetValue("IPAddress", address);
        std::string message;
        EXPECT_EQ(record->Validate(message), refusal.empty()) << name << " " << address;
        EXPECT_EQ(message, refusal) << name << " " << address;
        // A case may be refused before the others are read, which leaves its reply unused; it must
        // not be handed to the next record.
        transport.ClearAnswers();
    }
}

TEST_F(VMServerRecordTest, TheOtherRecordsAreReadOnceAndTwoEmptyAddressesAreNoDuplicates)
{
    auto record = NewRecord(true);
    AnswerOthers({{"Name", "North"}, {"IPAddress", ""}});
    record->SetValue("Name", "South");
    std::string message;
    // The names differ and both addresses are empty. Were empty addresses compared like others,
    // this would already be a duplicate.
    EXPECT_FALSE(record->IsDuplicate(message));
    record->SetValue("Name", "North");
    EXPECT_TRUE(record->IsDuplicate(message));
    EXPECT_EQ(message, "VCenter Server 'North' is already defined.");
    // Two checks, one statement: the second check works on the rows the first one read, even
    // though the name has changed in between.
    ASSERT_EQ(transport.Calls().size(), 1u);
    // The -1 is the id of the unsaved record, left out so that a record is never compared with
    // itself.
    EXPECT_EQ(transport.Calls()[0],
              "SqlQuery(\"SELECT  *  FROM VMServer WHERE [ServerId]!=-1 AND ([Attribute]='Name' OR "
              "[Attribute]='IPAddress')\", 0, 0)");
}

TEST_F(VMServerRecordTest, ANewRecordTakesTheNextMappedIdLockedThenInsertsItsRowsUnderIt)
{
    auto record = NewRecord();
    record->SetValue("Name", "vc.plant");
    record->SetValue("IPAddress", "10.0.0.9");
    // The 4 in this reply becomes the record's node id, and the inserted rows are filed under it.
    transport.AnswerContaining("SqlQuery", "ObjectIdMap", RowsReply(Table({"objectid:int"}, {{"4"}})));
    transport.Answer("SqlQueries", "0 retcode=0");
    EXPECT_EQ(record->Save(), 0);
    EXPECT_EQ(record->GetNodeId(), 4);
    ExpectGolden("users", "NewVMServerSave.txt", Readable(transport.Calls()));
}

TEST_F(VMServerRecordTest, NoIdSendsNoRows)
{
    auto record = NewRecord();
    record->SetValue("Name", "vc.plant");
    // An empty reply means that no id was assigned. Save must then report failure, leave the node
    // id at -1 and send nothing more.
    transport.AnswerContaining("SqlQuery", "ObjectIdMap", RowsReply(Table({"objectid:int"}, {})));
    EXPECT_NE(record->Save(), 0);
    EXPECT_EQ(record->GetNodeId(), -1);
    ASSERT_EQ(transport.Calls().size(), 1u);
    // rfind with position 0 tests whether the call starts with the text. The parenthesis matters,
    // as it tells SqlQuery from SqlQueries, the call that would carry the rows.
    EXPECT_EQ(transport.Calls()[0].rfind("SqlQuery(", 0), 0u);
}

TEST_F(VMServerRecordTest, AnExistingRecordSendsOnlyItsChangedRows)
{
    // VMServerRows numbers these rows 1 to 3, so IPAddress is row 2, the id in the update expected
    // below.
    transport.AnswerContaining("SqlQuery", "FROM VMServer WHERE [ServerId]=3",
                               RowsReply(VMServerRows(3, {{"Name", "vc"}, {"IPAddress", "10.0.0.9"}, {"Port", "0"}})));
    transport.AnswerContaining("SqlQuery", "table_info", VMServerSchema());
    CVMServerPropertyTable record(&server, false);
    // The id must be set before Load, whose statement selects the rows by it.
    record.SetNodeId(3);
    record.Load();
    record.SetValue("IPAddress", "10.0.0.10");
    // The calls made by loading are dropped, so the one call counted below is the save.
    transport.ClearCalls();
    transport.Answer("SqlQueries", "0 retcode=0");
    EXPECT_EQ(record.Save(), 0);
    ASSERT_EQ(transport.Calls().size(), 1u);
    EXPECT_EQ(transport.Calls()[0], "SqlQueries([\"UPDATE VMServer SET [Value]='10.0.0.10' WHERE [id]=2\"], \"\")");
}

class VMServerWizardTest : public VCenterFixture
{
protected:
    // The lookup is set through a free function and outlives a test, so it is put back here for
    // whatever test comes next.
    ~VMServerWizardTest() override { SetHostLookup({}); }

    // The control is looked up on the active page, so the sheet must already be showing one; the
    // tests call this from inside RunSheet.
    QLineEdit* Edit(const CWizardSheet& sheet, int id) const
    {
        return sheet.GetActivePage()->Item<QLineEdit>(id);
    }
    std::string Status(const CWizardSheet& sheet) const
    {
        return sheet.GetActivePage()->Item<QLabel>(IDC_VM_SERVER_STATUS)->text().toStdString();
    }
};

TEST_F(VMServerWizardTest, ANewRecordShowsTheUnparsedAddressAndIsRefusedUntilOneIsTyped)
{
    auto record = NewRecord();
    AnswerOthers({});
    CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
    const int result = RunSheet(prompts, wizard, [&] {
        ExpectGolden("users", "VMServerNewPage.txt", DumpSheet(wizard));
        // The message stands there before anything is typed, so the page checks the record when it
        // is shown.
        EXPECT_EQ(Status(wizard), "Please enter a VM Server name");
        // The empty address does not parse: every field shows 255.
        uint8_t fields[4] = {};
        wizard.GetActivePage()->Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS)->GetAddress(fields[0], fields[1], fields[2], fields[3]);
        EXPECT_EQ(std::vector<int>(fields, fields + 4), std::vector<int>(4, 255));
        // With the name filled in, the status moves on to the next fault, the address, and Finish
        // stays disabled.
        Edit(wizard, IDC_VM_SERVER_NAME)->setText("vc.plant");
        EXPECT_EQ(Status(wizard), "Enter a valid IP Address");
        EXPECT_EQ(SheetButtons(wizard), "100");
        auto* address = wizard.GetActivePage()->Item<CIPAddressCtrl>(IDC_VM_SERVER_ADDRESS);
        address->SetAddress(10, 0, 0, 9);
        // The test sends the signal itself, so the page takes up the address whether or not
        // SetAddress announces the change.
        emit address->FieldChanged(3);
        // The last digit belongs to Finish: it turns from 0 to 1 once the address is valid.
        EXPECT_EQ(SheetButtons(wizard), "101");
        EXPECT_EQ(Status(wizard), "");
        ClickButton(wizard, ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(record->GetValue("IPAddress"), "10.0.0.9");
    EXPECT_EQ(record->GetValue("Name"), "vc.plant");
}

TEST_F(VMServerWizardTest, WithANameServerNoAddressIsShownWrittenOrChecked)
{
    auto record = NewRecord(true);
    AnswerOthers({});
    record->SetValue("Name", "vc.plant");
    CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
    RunSheet(prompts, wizard, [&] {
        // isVisibleTo asks whether the control would show if the page's window did. It therefore
        // detects a control that was hidden on purpose, not one that is merely off screen.
        for (int id : {IDC_VM_SERVER_ADDRESS, IDC_VM_SERVER_ADDRESS_LABEL, IDC_VM_SERVER_DISCOVER})
            EXPECT_FALSE(wizard.GetActivePage()->Item<QWidget>(id)->isVisibleTo(wizard.GetActivePage()->GetWindow())) << id;
        EXPECT_EQ(SheetButtons(wizard), "101");
        ClickButton(wizard, ID_WIZFINISH);
    });
    // Finish went through with no address at all, and the hidden field's contents must not end up
    // in the record.
    EXPECT_EQ(record->GetValue("IPAddress"), "");
}

TEST_F(VMServerWizardTest, PasswordsAreStoredEncryptedAndAnUntouchedOneKeepsItsText)
{
    // The comparison relies on equal text giving equal hex, so the expected value can be computed
    // anew for each case.
    const auto hex = [](const std::string& text) { return ConstructDefaultKeyBlowFish()->EncryptToHex(text); };
    // (stored, typed in both fields or none to leave them, stored afterwards)
    const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases{
        {hex("old"), std::nullopt, hex("old")},
        {"", std::string("12345678"), hex("12345678")},
        {"", std::string("1234567"), hex("1234567")},
        {"", std::string(" secret "), hex("secret")},
        {hex("old"), std::string(""), ""},
    };
    // Surrounding spaces are cut before encryption, so a padded secret is stored like the plain
    // one. Clearing the fields stores an empty value and not the encryption of an empty text.
    for (const auto& [stored, typed, expected] : cases) {
        auto record = NewRecord();
        AnswerOthers({});
        record->SetValue("Name", "vc");
        record->SetValue("IPAddress", "10.0.0.9");
        record->SetValue("Password", stored);
        CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
        RunSheet(prompts, wizard, [&] {
            // The field shows the stored hex itself. If Finish encrypted an untouched field, the
            // password would be encrypted twice, which the first case rules out.
            EXPECT_EQ(Edit(wizard, IDC_VM_SERVER_PASSWORD)->text().toStdString(), stored);
            if (typed) {
                // Both fields get the same text, since a mismatch would disable Finish and the
                // click below would do nothing.
                for (int id : {IDC_VM_SERVER_PASSWORD, IDC_VM_SERVER_VERIFY}) Edit(wizard, id)->setText(QString::fromStdString(*typed));
            }
            ClickButton(wizard, ID_WIZFINISH);
        });
        EXPECT_EQ(record->GetValue("Password"), expected) << stored;
        transport.ClearAnswers();
    }
    // Blowfish works in blocks of 8 bytes, which are 16 hex digits. Seven characters fit into one
    // block, but eight fill it completely and a second block is added, giving 32 digits.
    EXPECT_EQ(hex("12345678").size(), 32u);
    EXPECT_EQ(hex("1234567").size(), 16u);
}

TEST_F(VMServerWizardTest, MismatchedPasswordsAndALongNameAreHandledOnThePage)
{
    auto record = NewRecord();
    AnswerOthers({});
    // With a valid address in place, the passwords are the only thing left that can hold back
    // Finish once a name is typed.
    record->SetValue("IPAddress", "10.0.0.9");
    CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
    // The name is 70 characters long, seven more than the 63 that are kept.
    const std::string name(70, 'v');
    RunSheet(prompts, wizard, [&] {
        Edit(wizard, IDC_VM_SERVER_NAME)->setText(QString::fromStdString(name));
        // While the user is typing, the record follows the field in full; the cut to 63 characters
        // shows only after Finish.
        EXPECT_EQ(record->GetValue("Name"), name);
        Edit(wizard, IDC_VM_SERVER_PASSWORD)->setText("secret ");
        // A trailing space counts as a difference here, although spaces around a password are cut
        // when it is stored.
        Edit(wizard, IDC_VM_SERVER_VERIFY)->setText("secret");
        EXPECT_EQ(Status(wizard), "The password and verify password fields do not match");
        EXPECT_EQ(SheetButtons(wizard), "100");
        Edit(wizard, IDC_VM_SERVER_VERIFY)->setText("secret ");
        EXPECT_EQ(SheetButtons(wizard), "101");
        ClickButton(wizard, ID_WIZFINISH);
    });
    EXPECT_EQ(record->GetValue("Name"), name.substr(0, 63));
}

TEST_F(VMServerWizardTest, DiscoverFillsTheAddressOrSaysItFoundNone)
{
    auto record = NewRecord();
    AnswerOthers({});
    // The lookup knows a single name, so both outcomes can be tested without a real name service.
    SetHostLookup([](const std::string& name) -> std::optional<std::string> {
        if (name == "vc.plant") return std::string("127.0.0.9");
        return std::nullopt;
    });
    CVMServerPropWizard wizard(*record, "Edit VM Server", nullptr);
    RunSheet(prompts, wizard, [&] {
        Edit(wizard, IDC_VM_SERVER_NAME)->setText("nowhere");
        // The message box opens during the click, so its answer has to be queued before.
        prompts.ExpectBox("VCenter Server IP Address not found", IDOK);
        ClickButton(wizard, IDC_VM_SERVER_DISCOVER);
        // A failed lookup leaves the address empty; only the second click, with a known name,
        // fills it.
        EXPECT_EQ(record->GetValue("IPAddress"), "");
        Edit(wizard, IDC_VM_SERVER_NAME)->setText("vc.plant");
        ClickButton(wizard, IDC_VM_SERVER_DISCOVER);
        EXPECT_EQ(record->GetValue("IPAddress"), "127.0.0.9");
        EXPECT_EQ(SheetButtons(wizard), "101");
        ClickButton(wizard, ID_WIZFINISH);
    });
    // One box in total: the successful lookup must not show a message.
    EXPECT_EQ(prompts.Boxes().size(), 1u);
}

}  // namespace
