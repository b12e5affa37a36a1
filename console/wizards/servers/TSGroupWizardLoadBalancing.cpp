/*
 * Edits three load-balancing weights and the minimum and maximum queue time of the group.
 * OnSetActive fills the edits from Data, each edit's change handler calls Refresh, and Store
 * parses the texts back into Data. PageMessage judges the texts as they stand in the edits, and an
 * empty result is what lets Next and Finish work. An infinite maximum is kept as -1 in Data but
 * shown as a ticked box with an empty, disabled edit.
 */
#include "TSGroupWizardLoadBalancing.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "StoredValues.h"
#include "SpinButtonCtrl.h"
#include "TSGroupData.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

namespace {

struct Weight
{
    int edit;
    int spin;
    const char* label;
};

// Drives the layout, the handlers and the negative check. OnSetActive and Store name the three
// edits one by one, so a further weight needs a line in both of them as well as a row here.
const Weight kWeights[] = {
    {IDC_TSGROUP_CPU_WEIGHT, IDC_TSGROUP_CPU_SPIN, "CPU Utilization Weight"},
    {IDC_TSGROUP_MEMORY_WEIGHT, IDC_TSGROUP_MEMORY_SPIN, "Memory Utilization Weight"},
    {IDC_TSGROUP_SESSION_WEIGHT, IDC_TSGROUP_SESSION_SPIN, "Sessions Weight"},
};

// Gives one decimal, padded on the left to six characters: 12.34 becomes 12.3 with two blanks
// before it. Store reads this text back, so further decimals do not survive a visit to the page.
QString FormatWeight(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f", value);
    return text;
}

} // namespace

CTSGroupWizardLoadBalancing::CTSGroupWizardLoadBalancing(int headerTitle, int headerSubTitle)
    : CTSGroupWizardPage(IDD_TSGROUP_EVENLOAD, headerTitle, headerSubTitle)
{
}

void CTSGroupWizardLoadBalancing::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Evenload Weights", 0, QRect(7, 4, 160, 70), -1);
    int top = 16;
    // Rows start at 16, 35 and 54. The last one ends at 67, inside the group box that ends at 74;
    // a fourth would start at 73 and run out of it.
    for (const Weight& weight : kWeights) {
        builder.AddStatic(weight.label, 0, QRect(14, top + 2, 95, 9), -1);
        AddEdit(builder, QRect(110, top, 40, 13), weight.edit);
        builder.AddControl<CSpinButtonCtrl>(QRect(150, top, 11, 13), weight.spin);
        top += 19;
    }
    builder.AddGroupBox("Queuing", 0, QRect(175, 4, 135, 70), -1);
    builder.AddStatic("Queue Time", 0, QRect(182, 16, 60, 9), -1);
    builder.AddStatic("Min", 0, QRect(182, 30, 20, 9), -1);
    AddEdit(builder, QRect(205, 28, 40, 13), IDC_TSGROUP_MIN_QUEUE);
    builder.AddStatic("Sec", 0, QRect(250, 30, 20, 9), -1);
    builder.AddStatic("Max", 0, QRect(182, 48, 20, 9), -1);
    AddEdit(builder, QRect(205, 46, 40, 13), IDC_TSGROUP_MAX_QUEUE);
    builder.AddStatic("Sec", 0, QRect(250, 48, 20, 9), -1);
    builder.AddButton("Infinite", BS_AUTOCHECKBOX, QRect(205, 61, 60, 10), IDC_TSGROUP_INFINITE);
    // The page brings its own status control instead of calling AddStatusLine, so StatusLineId has
    // to return this same id.
    builder.AddStatic("", 0, QRect(7, 132, 303, 9), IDC_TSGROUP_EVENLOAD_STATUS);
}

int CTSGroupWizardLoadBalancing::StatusLineId() const { return IDC_TSGROUP_EVENLOAD_STATUS; }

void CTSGroupWizardLoadBalancing::OnInitDialog()
{
    for (const Weight& weight : kWeights) {
        auto* edit = Item<QLineEdit>(weight.edit);
        edit->setAlignment(Qt::AlignRight);
        auto* spin = Item<CSpinButtonCtrl>(weight.spin);
        spin->SetRange32(0, 1000);
        // The step goes onto the edit's own number, which may have decimals or be negative.
        QObject::connect(spin, &CSpinButtonCtrl::Stepped, GetWindow(), [this, edit](int direction) {
            Guarded([this, edit, direction] {
                // A step is not held at zero here: a direction of -1 on 0.0 writes -1.0, and
                // PageMessage then reports the negative weight.
                edit->setText(FormatWeight(EditReal(FromQ(edit->text())) + direction));
            });
        });
        Handle(edit, &QLineEdit::textChanged, [this] {
            if (m_initialised) Refresh();
        });
    }
    for (int id : {IDC_TSGROUP_MIN_QUEUE, IDC_TSGROUP_MAX_QUEUE}) {
        // Digits only, as the edits' style; -1 never needs typing, "Infinite" stands for it.
        Item<QLineEdit>(id)->setValidator(new QIntValidator(0, 999999999, Item<QLineEdit>(id)));
        Handle(Item<QLineEdit>(id), &QLineEdit::textChanged, [this] {
            if (m_initialised) Refresh();
        });
    }
    Handle(Item<QCheckBox>(IDC_TSGROUP_INFINITE), &QCheckBox::clicked, [this] { OnInfinite(); });
    m_initialised = true;
}

void CTSGroupWizardLoadBalancing::OnSetActive()
{
    Item<QLineEdit>(IDC_TSGROUP_CPU_WEIGHT)->setText(FormatWeight(Data->GetCPUWeight()));
    Item<QLineEdit>(IDC_TSGROUP_MEMORY_WEIGHT)->setText(FormatWeight(Data->GetMemoryWeight()));
    Item<QLineEdit>(IDC_TSGROUP_SESSION_WEIGHT)->setText(FormatWeight(Data->GetSessionWeight()));
    auto* max = Item<QLineEdit>(IDC_TSGROUP_MAX_QUEUE);
    const bool infinite = Data->GetMaxQueueTime() == -1;
    // setChecked does not emit clicked, so OnInfinite stays out of the filling and the maximum
    // edit has to be set up here, text and enabled state alike.
    Item<QCheckBox>(IDC_TSGROUP_INFINITE)->setChecked(infinite);
    max->setText(infinite ? QString() : QString::number(Data->GetMaxQueueTime()));
    max->setEnabled(!infinite);
    Item<QLineEdit>(IDC_TSGROUP_MIN_QUEUE)->setText(QString::number(Data->GetMinQueueTime()));
    Refresh();
}

// Ticking the box only changes the controls; Data gets its -1 in Store. Unticking shows the
// maximum held in Data, so a stored 300 comes back after a tick and an untick, while a number
// typed but not yet stored is lost.
void CTSGroupWizardLoadBalancing::OnInfinite()
{
    auto* max = Item<QLineEdit>(IDC_TSGROUP_MAX_QUEUE);
    if (Item<QCheckBox>(IDC_TSGROUP_INFINITE)->isChecked()) {
        max->clear();
        max->setEnabled(false);
    } else {
        // With -1 in Data there is no finite number to return to, so 120 is put there first and
        // the next line shows it.
        if (Data->GetMaxQueueTime() == -1) Data->SetMaxQueueTime(120);
        max->setText(QString::number(Data->GetMaxQueueTime()));
        max->setEnabled(true);
    }
    Refresh();
}

// Returns the first problem found, weights before queue times, or an empty string when there is
// none. The validator limits typing but not setText, so a negative number from Data can still
// reach the queue edits. The maximum is compared with -1, not 0, because -1 is the valid value for
// infinite.
std::string CTSGroupWizardLoadBalancing::PageMessage()
{
    for (const Weight& weight : kWeights)
        if (EditReal(FromQ(Item<QLineEdit>(weight.edit)->text())) < 0) return "Weight cannot be negative";
    if (EditInteger(FromQ(Item<QLineEdit>(IDC_TSGROUP_MIN_QUEUE)->text())) < 0)
        return "Minimum Queue Time cannot be negative";
    if (EditInteger(FromQ(Item<QLineEdit>(IDC_TSGROUP_MAX_QUEUE)->text())) < -1)
        return "Maximum Queue Time cannot be negative";
    return {};
}

void CTSGroupWizardLoadBalancing::Store()
{
    Data->SetCPUWeight(EditReal(FromQ(Item<QLineEdit>(IDC_TSGROUP_CPU_WEIGHT)->text())));
    Data->SetMemoryWeight(EditReal(FromQ(Item<QLineEdit>(IDC_TSGROUP_MEMORY_WEIGHT)->text())));
    Data->SetSessionWeight(EditReal(FromQ(Item<QLineEdit>(IDC_TSGROUP_SESSION_WEIGHT)->text())));
    // The box decides, not the edit, which is empty while the box is ticked.
    Data->SetMaxQueueTime(Item<QCheckBox>(IDC_TSGROUP_INFINITE)->isChecked()
                              ? -1
                              : EditInteger(FromQ(Item<QLineEdit>(IDC_TSGROUP_MAX_QUEUE)->text())));
    Data->SetMinQueueTime(EditInteger(FromQ(Item<QLineEdit>(IDC_TSGROUP_MIN_QUEUE)->text())));
}

int CTSGroupWizardLoadBalancing::NextPage()
{
    // A linked application takes precedence over overlays here: with both set the result is 0, not
    // the overlay page. NextEnabled accepts either of them.
    if (Data->IsLinkedApp()) return 0;
    if (Data->UsesOverlays()) return IDD_TSGROUP_OVERLAY_LAYOUT;
    return 0;
}

int CTSGroupWizardLoadBalancing::BackPage() { return IsKind("WORKSTATION") ? IDD_TSGROUP_TYPE : 0; }

bool CTSGroupWizardLoadBalancing::NextEnabled()
{
    return PageMessage().empty() && (Data->IsLinkedApp() || Data->UsesOverlays());
}
