/*
 * Shows the shadow port in a single edit box and writes the text back on leaving. The wizard adds
 * this page last, so it offers Back but no Next.
 */
#include "BVConfigShadow.h"

#include "AdminIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "WizardSheet.h"

#include <QLineEdit>

CBVConfigShadow::CBVConfigShadow() : CBVConfigPage(IDD_BVCONFIG_SHADOW, 308, 309, PSWIZB_BACK) {}

void CBVConfigShadow::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Shadow Options", 0, QRect(7, 0, 303, 36), -1);
    builder.AddStatic("Shadow Port", 0, QRect(14, 16, 60, 9), -1);
    // Typing is limited to digits here; Leave stores the text as it stands, an empty box included.
    AcceptDigitsOnly(AddEdit(builder, QRect(80, 14, 50, 13), IDC_SHADOW_PORT));
    AddStatusLine(builder);
}

void CBVConfigShadow::OnSetActive()
{
    Item<QLineEdit>(IDC_SHADOW_PORT)->setText(ToQ(Property("ShadowPort")));
    ShowStatus();
}

bool CBVConfigShadow::Leave()
{
    SetProperty("ShadowPort", FromQ(Item<QLineEdit>(IDC_SHADOW_PORT)->text()));
    return true;
}
