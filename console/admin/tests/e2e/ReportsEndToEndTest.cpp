// Reports against the real server: "RunReport" writes under "Reports/", the console downloads the
// main page with delete-after (honoured for root) and the companions, and shows the report from
// its private folder; a second report and CloseReport take the earlier files away.
#include "BrevaneUnderTest.h"
#include "ComSqlQuery.h"
#include "RecordedTransportFactory.h"
#include "ReportContainer.h"
#include "ScriptedPrompts.h"
#include "Server.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The template "PlantTemplate.html" with its picture "logo.png" in the server's folders.
void InstallPlantReport(const CBrevaneUnderTest& brevane)
{
    fs::create_directories(brevane.File("ReportTemplates"));
        fs::create_directories(brevane.File("Reports"));
        std::ofstream(brevane.File("ReportTemplates/PlantTemplate.html"))
            << "<html><body><h1>Plant report</h1><img src=\"logo.png\"></body></html>";
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        logo.save(QString::fromStdString(brevane.File("Reports/logo.png")), "PNG");
}

// The server's temporary report outputs.
size_t ServerOutputs(const CBrevaneUnderTest& brevane)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(brevane.File("Reports")))
        if (entry.path().filename().string().starts_with("TempReport_")) ++count;
    return count;
}

class ReportsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallPlantReport(brevane);
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(root.Connect("root", kRootPassword), S_OK) << root.LastErrorText;
        pane.resize(400, 300);
    }
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer root{brevane.Address(), false};
    QWidget pane;
    CReportContainer report;
};

TEST_F(ReportsEndToEnd, AReportComesFromTheServerAndShowsFromThePrivateFolder)
{
    report.RunReport(&root, "PlantTemplate.html", QRect(0, 0, 400, 300), &pane, nullptr);
    const std::vector<std::string> first = report.GetFiles();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(fs::path(first[0]).parent_path(), fs::path(ReportFolder()).parent_path());
    EXPECT_EQ(fs::path(first[1]).filename(), "logo.png");
    EXPECT_EQ(fs::status(ReportFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    ASSERT_NE(report.GetBrowser(), nullptr);
    EXPECT_NE(report.GetBrowser()->toPlainText().indexOf("Plant report"), -1);
    // Delete-after took the server's main output (root may); the companion stays there.
    EXPECT_EQ(ServerOutputs(brevane), 0u);
    EXPECT_TRUE(fs::exists(brevane.File("Reports/logo.png")));

    report.RunReport(&root, "PlantTemplate.html", QRect(0, 0, 400, 300), &pane, nullptr);
    const std::vector<std::string> second = report.GetFiles();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FALSE(fs::exists(first[0]));
    EXPECT_TRUE(fs::exists(second[0]));
    report.CloseReport();
    for (const auto& file : second) EXPECT_FALSE(fs::exists(file)) << file;
}

// Running a report takes the right to administer, which also lets delete-after remove the output
// under "Reports/": a user with "Connect" only is refused and gets no report.
TEST(SecuredReportsEndToEnd, AConnectOnlyUserIsRefusedTheRun)
{
    const char* const settings = "EnableSecurityGroups=1\n\n[GroupAliases]\nCorviskline Administrators=root\n";
    CBrevaneUnderTest brevane(settings);
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    {
        CServer setup(brevane.Address(), false);
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(setup.Connect("root", kRootPassword), S_OK) << setup.LastErrorText;
        CComSqlQuery permit;
        permit.SetSql("insert into BrevanePermissions (GroupName, Permissions) values ('nogroup', 3)");
        ASSERT_TRUE(setup.ExecuteQuery(permit));
    }
    // The group row counts from the next start on.
    ASSERT_TRUE(brevane.Stop().has_value());
    ASSERT_TRUE(brevane.Start(settings)) << brevane.Output();
    InstallPlantReport(brevane);
    CServer nobody(brevane.Address(), false);
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    ASSERT_EQ(nobody.Connect("nobody", kNobodyPassword), S_OK) << nobody.LastErrorText;
    QWidget pane;
    CReportContainer report;
    report.RunReport(&nobody, "PlantTemplate.html", QRect(0, 0, 400, 300), &pane, nullptr);
    EXPECT_TRUE(report.GetFiles().empty());
    EXPECT_EQ(report.GetBrowser(), nullptr);
    EXPECT_EQ(ServerOutputs(brevane), 0u);
}

}  // namespace
