#pragma once
// A display-client wizard on a new client or on a row of the two-client model, run modally while
// the test's steps work it.
#include "GoldenDump.h"
#include "ServersFixture.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"
#include "TSGroupWizard.h"
#include "WizardDriver.h"
#include "WizardPage.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <string>

class TSGroupWizardFixture : public ModelTest
{
protected:

    // The wizard on a new client (kind left to the name page) or on the model's row.
    CTSGroupWizard& Open(int64_t row)
    {
        data = std::make_unique<CTSGroupData>(&server);
        if (row < 0) {
            data->SetGroupById(&model, model.NextTemporaryId--);
            data->SetGroupType("");
        } else {
            data->SetGroup(&model, row, true);
        }
        sheet = std::make_unique<CTSGroupWizard>(&server, data.get(), row < 0 ? "New Display Client" : "Edit Display Client",
                                                 nullptr);
        return *sheet;
    }

    int Run(std::function<void()> steps) { return RunSheet(prompts, *sheet, std::move(steps)); }

    QPushButton* Button(int id) const { return SheetButton(*sheet, id); }
    void Click(int id) { ClickButton(*sheet, id); }
    template <class T>
    T* Control(int id) const
    {
        return sheet->GetActivePage()->Item<T>(id);
    }
    void Type(const char* text)
    {
        QTest::keyClicks(Control<QLineEdit>(IDC_TSGROUP_NAME), text);
        QCoreApplication::processEvents();
    }
    void Check(int id)
    {
        QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    int ShownPage() const { return ShownPageOf(*sheet); }
    std::string Buttons() const { return SheetButtons(*sheet); }
    std::string DumpShown() const { return DumpSheet(*sheet); }

    std::unique_ptr<CTSGroupData> data;
    std::unique_ptr<CTSGroupWizard> sheet;
};
