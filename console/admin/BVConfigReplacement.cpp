/*
 * Shows one check box for whether new terminals may take the place of offline ones. OnSetActive
 * reads it from the configuration and Leave writes it back as a flag.
 */
#include "BVConfigReplacement.h"

#include "AdminIds.h"
#include "DlgTemplateBuilder.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QLabel>

CBVConfigReplacement::CBVConfigReplacement()
    : CBVConfigPage(IDD_BVCONFIG_REPLACEMENT, 223, 224, PSWIZB_BACK | PSWIZB_NEXT)
{
}

void CBVConfigReplacement::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Replacement", 0, QRect(7, 0, 303, 60), -1);
    static_cast<QLabel*>(builder.AddStatic("Check the \"Enable Replacement\" box to allow new terminals to replace "
                                           "offline terminals",
                                           0, QRect(14, 14, 288, 20), -1))
        ->setWordWrap(true);
    builder.AddButton("Enable Replacement", BS_AUTOCHECKBOX, QRect(14, 40, 200, 10), IDC_ENABLE_REPLACEMENT);
    AddStatusLine(builder);
}

void CBVConfigReplacement::OnSetActive()
{
    // A missing value allows replacement.
    Item<QCheckBox>(IDC_ENABLE_REPLACEMENT)->setChecked(Property("Replacement") != "0");
    // Replacement can be changed only while unknown terminals are allowed, a setting of the
    // CBVConfigUnknownTerm page. A missing value counts as allowed, and Leave stores the box's
    // state even when it is disabled.
    Item<QCheckBox>(IDC_ENABLE_REPLACEMENT)->setEnabled(Property("AllowUnknown") != "0");
    ShowStatus();
}

bool CBVConfigReplacement::Leave()
{
    SetFlag("Replacement", Item<QCheckBox>(IDC_ENABLE_REPLACEMENT)->isChecked());
    return true;
}
