#include "WizardFixture.h"

#include "TermPropWizardName.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

struct NameTest : WizardFixture
{
    NameTest()
    {
        AnswerWorld();
        AnswerChecks();
    }
};

TEST_F(NameTest, TypingAValidNameEnablesFinishAndFinishWritesTheNewTerminal)
{
    MakeConfig<CTerminalConfiguration>();
    MakeSheet();
    const int result = Run([&] {
        EXPECT_EQ(Buttons(), "010");
        auto* name = Control<QLineEdit>(IDC_NAME);
        QTest::keyClicks(name, "Desk-");
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "011") << "a valid name enables Finish at once";
        QTest::keyClicks(name, "9");
        transport.ClearCalls();
        AnswerWrite(30);
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    std::string calls;
    for (const std::string& call : transport.Calls()) calls += call + "\n";
    ExpectGolden("wizards/terminal", "NewTerminalWrite.txt", calls);
}

}  // namespace
