#include "FileProceduresFixture.h"
#include "InstallFileMakers.h"
#include "PassPhrases.h"
#include "PegwitFileMaker.h"

namespace {

const std::string kModule = "ModID\tmymod\nVersion\t1.2\n";

class InstallProceduresTest : public FileProceduresFixture
{
protected:
    std::string UploadModule(const std::string& name)
    {
        const Bytes bytes = maker.File(ModulePlain(kModule, {1, 2, 3}));
        return Upload(name, std::string(bytes.begin(), bytes.end()));
    }
    CDataTable InstallFile2(const Lines& rows) { return RunAs(kAdmin, "InstallFile2", TextTable(rows)); }
    // The partner calls about files, in order (the database threads' replication left out).
    std::vector<std::string> FileCalls()
    {
        std::vector<std::string> names;
        for (const std::string& name : sync->Names())
            if (name.find("File") != std::string::npos) names.push_back(name);
        return names;
    }

    pegwit_test::PegwitFileMaker maker{kDefaultModulePassPhrase};
};

TEST_F(InstallProceduresTest, AModuleIsOverwrittenUnlessASecondRowSaysOtherwise)
{
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", UploadModule("my.mod")}))),
              std::vector<std::string>{""});
    EXPECT_FALSE(Uploaded("my.mod"));
    // One row means overwrite.
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", UploadModule("my.mod")}))),
              std::vector<std::string>{""});
    for (const char* no : {"no", "", "YESS"})
        EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", UploadModule("my.mod"), no}))),
                  std::vector<std::string>{"Module already installed"})
            << no;
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", UploadModule("my.mod"), "yes"}))),
              std::vector<std::string>{""});

    const std::vector<std::string> events = services->Events();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], "System|Module|Install|system|0|system|admin|Module my.mod installed");
    EXPECT_EQ(events[2], "System|Module|Install|system|0|system|admin|Module " + folder.File("tmp/my.mod") +
                             " install failed. Module already installed");
    EXPECT_EQ(Rows("select ModId from Modules").GetRowCount(), 1);
}

TEST_F(InstallProceduresTest, APlainFileIsKeptAfterAnErrorForTheRepeatWithOverwrite)
{
    std::ofstream(folder.File("notes.txt")) << "old";
    const std::string upload = Upload("notes.txt", "new");
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallFile", TextTable({"src|overwrite", upload + "|no"}))),
              std::vector<std::string>{"ERROR|"});
    EXPECT_TRUE(services->Events().empty());
    EXPECT_TRUE(Uploaded("notes.txt"));
    EXPECT_EQ(Read("notes.txt"), "old");

    // Overwrite is exactly "YES".
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallFile", TextTable({"src|overwrite", upload + "|yes"}))),
              std::vector<std::string>{"ERROR|"});
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", upload + "||1"})), std::vector<std::string>{"OK|"});
    EXPECT_EQ(Read("notes.txt"), "new");
    EXPECT_FALSE(Uploaded("notes.txt"));
    EXPECT_EQ(services->Events(),
              std::vector<std::string>{"System|File|Install|system|0|system|admin|File notes.txt installed"});
}

TEST_F(InstallProceduresTest, InstallFile2AnswersForItsLastRow)
{
    std::filesystem::create_directories(folder.File("Reports"));
    const std::string one = Upload("one.txt", "1");
    const std::string two = Upload("two.txt", "2");
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", one + "|a.txt|0", two + "|Reports\\b.txt|0",
                                   "C:\\x\\missing.txt|c.txt|0"})),
              std::vector<std::string>{"ERROR|"});
    EXPECT_EQ(Read("a.txt"), "1");
    EXPECT_EQ(Read("Reports/b.txt"), "2");
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", Upload("three.txt", "3") + "|c.txt|0"})),
              std::vector<std::string>{"OK|"});
}

TEST_F(InstallProceduresTest, UploadsComeOnlyFromTheStagingFolderAndGoOnlyIntoTheInstallFolder)
{
    std::ofstream(folder.File("secret.txt")) << "secret";
    // Only the file name of the source counts: "/etc/passwd" is "tmp/passwd", which is not there.
    for (const std::string& source : std::vector<std::string>{"/etc/passwd", "..\\secret.txt", folder.File("secret.txt"), "C:\\tmp\\..", ""})
        EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", source + "|copied.txt|1"})),
                  std::vector<std::string>{"ERROR|"})
            << source;
    EXPECT_FALSE(std::filesystem::exists(folder.File("copied.txt")));

    const std::string upload = Upload("payload.txt", "payload");
    for (const char* destination : {"../escaped.txt", "/tmp/escaped.txt", "Corviskline.db", "brevane.conf",
                                    "Corviskline.db-journal", "sub/../../x.txt"})
        EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", upload + "|" + destination + "|1"})),
                  std::vector<std::string>{"ERROR|"})
            << destination;
    EXPECT_TRUE(Uploaded("payload.txt"));
    EXPECT_TRUE(services->Events().empty());
}

TEST_F(InstallProceduresTest, PartnersThatTakeTheFileKeepTheUpload)
{
    sync->answer = 0;
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", UploadModule("my.mod")}))),
              std::vector<std::string>{""});
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", Upload("a.txt", "a") + "|a.txt|0"})),
              std::vector<std::string>{"OK|"});
    EXPECT_TRUE(Uploaded("my.mod"));
    EXPECT_TRUE(Uploaded("a.txt"));
    EXPECT_EQ(FileCalls(), (std::vector<std::string>{"SendFileToPeers", "SendFileToPeers"}));
}

TEST_F(InstallProceduresTest, ANonMasterAsksTheMasterOrSaysThatItCannot)
{
    sync->SetMaster(false);
    const std::string module = UploadModule("my.mod");
    const std::string file = Upload("a.txt", "a");
    // No master link: nothing is installed, the upload stays and the reason is logged.
    for (const char* procedure : {"InstallModule", "InstallFirmware", "InstallTermcap", "InstallReportFile"})
        EXPECT_EQ(Answer(RunAs(kAdmin, procedure, TextTable({"path", module}))),
                  std::vector<std::string>{"No connection to the master server"})
            << procedure;
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", file + "|a.txt|0"})),
              std::vector<std::string>{"No connection to the master server|"});
    EXPECT_EQ(Answer(RunAs(kAdmin, "DeleteFile", TextTable({"filename", "a.txt", "b.txt"}))),
              (std::vector<std::string>{"Error|No connection to the master server",
                                        "Error|No connection to the master server"}));
    EXPECT_TRUE(Uploaded("my.mod"));
    EXPECT_TRUE(Uploaded("a.txt"));
    EXPECT_EQ(Rows("select * from Modules").GetRowCount(), 0);
    EXPECT_NE(LogText().find("no connection to the master server"), std::string::npos);

    // With a link the master's answer is the answer; nothing is installed or recorded here.
    sync->answer = 0;
    sync->masterFileAnswer = "";
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallFirmware", TextTable({"path", module}))),
              std::vector<std::string>{"Firmware Installed Successfully"});
    sync->masterFileAnswer = "Module already installed";
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallModule", TextTable({"path", module}))),
              std::vector<std::string>{"Module already installed"});
    EXPECT_TRUE(Uploaded("my.mod"));
    sync->masterFileAnswer = "OK";
    EXPECT_EQ(Answer(InstallFile2({"src|dest|overwrite", file + "|a.txt|0"})), std::vector<std::string>{"OK|"});
    EXPECT_FALSE(Uploaded("a.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.txt")));
    EXPECT_EQ(Rows("select * from Modules").GetRowCount(), 0);
}

TEST_F(InstallProceduresTest, ReportsAreRegisteredAndAskForARefresh)
{
    std::filesystem::create_directories(folder.File("ReportTemplates"));
    const std::string report =
        Upload("AuditTemplate.html", "<html><head><title>Audit</title></head><body></body></html>");
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallReportFile", TextTable({"path", report}))), std::vector<std::string>{""});
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallReportQueryFile", TextTable({"path", Upload("q.sql", "[sql]\nselect 1\n")}))),
              std::vector<std::string>{""});
    EXPECT_EQ(Rows("select Template from Reports").GetStringAt(0, 0), "AuditTemplate.html");
    EXPECT_EQ(Rows("select File from ReportQuery").GetStringAt(0, 0), "q.sql");
    EXPECT_EQ(services->refreshes, 2);
    EXPECT_EQ(services->Events().back(), "System|Report|Install|system|0|system|admin|Report q.sql installed");
    EXPECT_FALSE(Uploaded("q.sql"));
}

TEST_F(InstallProceduresTest, InstallingNeedsTheInstallRight)
{
    const std::string upload = Upload("a.txt", "a");
    for (const char* procedure : {"InstallModule", "InstallTermcap", "InstallFirmware", "InstallConfiguration",
                                  "InstallReportFile", "InstallReportQueryFile", "InstallFile"})
        EXPECT_EQ(Answer(RunAs(kOperator, procedure, TextTable({"path|overwrite", upload + "|YES"}))),
                  std::vector<std::string>{"Access Denied|"})
            << procedure;
    EXPECT_EQ(Answer(RunAs(kOperator, "DeleteFile", TextTable({"filename", "a.txt", "b.txt"}))),
              (std::vector<std::string>{"Error|Access Denied", "Error|Access Denied"}));
    EXPECT_TRUE(Uploaded("a.txt"));
    EXPECT_TRUE(services->Events().empty());
}

TEST_F(InstallProceduresTest, DeleteFileStaysInsideTheInstallFolder)
{
    std::ofstream(folder.File("old.txt")) << "x";
    sync->answer = 0;
    EXPECT_EQ(Answer(RunAs(kAdmin, "DeleteFile", TextTable({"filename", "old.txt", "gone.txt", "../../etc/passwd",
                                                            "Corviskline.db", "/etc/hostname"}))),
              (std::vector<std::string>{"OK|", "Error|ENOENT", "Error|EACCES", "Error|EACCES", "Error|EACCES"}));
    EXPECT_FALSE(std::filesystem::exists(folder.File("old.txt")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("Corviskline.db")));
    EXPECT_EQ(services->Events(), std::vector<std::string>{"System|File|Delete|system|0|system|admin|File Deletion"});
    EXPECT_EQ(FileCalls(), std::vector<std::string>{"DeleteFilesOnPeers"});

    // A missing name alone still records the request.
    EXPECT_EQ(Answer(RunAs(kAdmin, "DeleteFile", TextTable({"filename", "gone.txt"}))),
              std::vector<std::string>{"Error|ENOENT"});
    EXPECT_EQ(services->Events().size(), 2u);
}

TEST_F(InstallProceduresTest, FileListShowsOnlyTheFilesAConsoleMayHandle)
{
    std::filesystem::create_directories(folder.File("ReportTemplates/sub"));
    for (const char* name : {"a.db", "termcap.db", "CKHistory.db", "b.txt", "noext", "firmware.vyx",
                             "BrevaneSetup.db", "ReportTemplates/x.db", "ReportTemplates/y.html"})
        std::ofstream(folder.File(name)) << "x";
    const auto list = [&](const Lines& input) {
        std::vector<std::string> names;
        const CDataTable output = RunAs(kReader, "FileList", TextTable(input));
        for (int64_t row = 0; row < output.GetRowCount(); ++row) names.push_back(output.GetString(row, "File"));
        return names;
    };
    EXPECT_EQ(list({"mask", "*.db"}), std::vector<std::string>{"a.db"});
    EXPECT_EQ(list({"path"}), (std::vector<std::string>{"a.db", "b.txt", "noext"}));
    for (const char* path : {"ReportTemplates", "ReportTemplates\\", "reporttemplates\\"})
        EXPECT_EQ(list({"path|mask", std::string(path) + "|*.db"}), std::vector<std::string>{"x.db"}) << path;
    for (const char* refused : {"..\\|*.*", "/etc|*", "\\|../*", "|*/..", "tmp/../..|*"})
        EXPECT_TRUE(list({"path|mask", refused}).empty()) << refused;
    // A listing without the read right leaves the output as it was.
    EXPECT_EQ(RunAs(kNobody, "FileList", TextTable({"mask", "*.db"})).GetColumnCount(), 0);
}

}  // namespace
