#include "BrevaneUnderTest.h"
#include "DataTable.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TermPropWizard.h"
#include "TerminalConfiguration.h"
#include "TerminalWizardIds.h"
#include "WizardPage.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TerminalWizardEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(console.Connect("root", kRootPassword), S_OK) << console.LastErrorText;
        ASSERT_EQ(other.Connect("nobody", kNobodyPassword), S_OK) << other.LastErrorText;
        console.LoadTrees();
    }
    // The rows of a statement run by the second console.
    CDataTable Read(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_TRUE(other.Query(query, rows)) << sql;
        return rows;
    }
    // Runs the wizard on a new terminal; the steps work it while it is open.
    int RunWizard(const std::function<void(CTermPropWizard&)>& steps)
    {
        CTerminalConfiguration config(&console, 0, "", "RK-20-100", KIND_TERMINAL);
        // Badge log-in: valid without a display client, of which the fresh server has none.
        config.SetValue("UseContextKey", "YES", false);
        CTermPropWizard sheet("Terminal Properties", nullptr, false, false, 4);
        sheet.m_pConfig = &config;
        prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            steps(sheet);
            return dialog.result();
        });
        return sheet.DoModal();
    }
    static void Click(CTermPropWizard& sheet, int id)
    {
        QTest::mouseClick(sheet.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    template <class T>
    static T* Control(CTermPropWizard& sheet, int id)
    {
        return sheet.GetActivePage()->Item<T>(id);
    }

    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer console{brevane.Address(), false};
    CServer other{brevane.Address(), false};
};

TEST_F(TerminalWizardEndToEnd, ANewTerminalIsSavedAsTypedAndLeavesNoLock)
{
    const int result = RunWizard([&](CTermPropWizard& sheet) {
        QTest::keyClicks(Control<QLineEdit>(sheet, IDC_NAME), "Desk-9");
        Click(sheet, ID_WIZNEXT);
        ASSERT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_HARDWARE);
        auto* model = Control<QComboBox>(sheet, IDC_MODEL);
        const int index = model->findText("RK-40-100");
        ASSERT_GE(index, 0);
        model->setCurrentIndex(index);
        emit model->activated(index);
        prompts.ExpectDialog("IDD_785", [](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QString::number(IDC_NEW_TERMINAL_ID))->setText("00:1a:2b:3c:4d:5e");
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        QTest::mouseClick(Control<QPushButton>(sheet, IDC_EDIT_ID), Qt::LeftButton);
        // The server's check completes what the new terminal lacks and says so.
        prompts.ExpectBox("The following changes were made", IDOK);
        Click(sheet, ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    const CDataTable named = Read("select TerminalId from Terminals where Attribute = 'Name' and Value = 'Desk-9'");
    ASSERT_EQ(named.GetRowCount(), 1);
    const std::string id = std::to_string(named.GetInt64At(0, 0));
    EXPECT_EQ(Read("select ParentId from Tree where TerminalId = " + id).GetRowCount(), 1);
    const CDataTable rows = Read("select Attribute, Value from Terminals where TerminalId = " + id +
                                 " and Attribute in ('MAC', 'Model') order by Attribute");
    ASSERT_EQ(rows.GetRowCount(), 2);
    EXPECT_EQ(rows.GetStringAt(0, 1), "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(rows.GetStringAt(1, 1), "RK-40-100");
    EXPECT_EQ(Read("select count(*) from Locks").GetInt64At(0, 0), 0);
}

TEST_F(TerminalWizardEndToEnd, CancelAfterFourPagesLeavesNothingBehind)
{
    const int64_t before = Read("select count(*) from Tree").GetInt64At(0, 0);
    const int result = RunWizard([&](CTermPropWizard& sheet) {
        QTest::keyClicks(Control<QLineEdit>(sheet, IDC_NAME), "Desk-10");
        for (int i = 0; i < 3; ++i) Click(sheet, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_SERVER_GROUPS);
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    int checks = 0;
    for (const std::string& call : factory.made.front()->Calls()) checks += call.find("IntegrityCheck") != std::string::npos;
    EXPECT_EQ(checks, 1) << "the real integrity check answered the cancel once";
    EXPECT_EQ(Read("select count(*) from Tree").GetInt64At(0, 0), before);
    EXPECT_EQ(Read("select count(*) from Terminals where Value = 'Desk-10'").GetInt64At(0, 0), 0);
    EXPECT_EQ(Read("select count(*) from Locks").GetInt64At(0, 0), 0);
}

}  // namespace
