#pragma once
// Drives a wizard sheet in a test: runs it modally while the steps work it, clicks its buttons
// and reads its state.
#include "GoldenDump.h"
#include "ScriptedPrompts.h"
#include "WizardPage.h"
#include "WizardSheet.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

// Runs the sheet modally while the steps work it; the sheet's result.
inline int RunSheet(CScriptedPrompts& prompts, CWizardSheet& sheet, std::function<void()> steps)
{
    prompts.ExpectDialog("PropertySheet", [steps](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        steps();
        return dialog.result();
    });
    return sheet.DoModal();
}

inline QPushButton* SheetButton(const QDialog& sheet, int id) { return sheet.findChild<QPushButton*>(QString::number(id)); }

inline void ClickButton(const QDialog& sheet, int id)
{
    // The buttons a page posted apply first.
    QCoreApplication::processEvents();
    QTest::mouseClick(SheetButton(sheet, id), Qt::LeftButton);
    QCoreApplication::processEvents();
}

inline int ShownPageOf(const CWizardSheet& sheet)
{
    return sheet.GetActivePage() ? sheet.GetActivePage()->GetDialogId() : 0;
}

// Back, Next, Finish as 1 (enabled) or 0.
inline std::string SheetButtons(const QDialog& sheet)
{
    QCoreApplication::processEvents();
    std::string state;
    for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH}) state += SheetButton(sheet, id)->isEnabled() ? "1" : "0";
    return state;
}

// The header, the buttons and the shown page's controls.
inline std::string DumpSheet(const CWizardSheet& sheet)
{
    return "header \"" + sheet.findChild<QLabel*>("HeaderTitle")->text().toStdString() + "\" \"" +
           sheet.findChild<QLabel*>("HeaderSubTitle")->text().toStdString() + "\"\nbuttons " + SheetButtons(sheet) + "\n" +
           DumpDialog(*sheet.GetActivePage()->GetWindow());
}
