/*
 * Runs a small modal dialog for one numbered screen: DoModal builds the controls, OnInitDialog
 * loads the two check boxes from the screen's attributes, and OnOK writes them back. The option
 * buttons follow their check boxes through UpdateButtons and open further dialogs on the same
 * configuration. The caller must set m_pConfig and m_nScreen before DoModal, because the handlers
 * use both without checking them.
 */
#include "TermPropWizardMultiMonitorPerScreenOptions.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "OptionsDialog.h"
#include "TermPropWizardPage.h"
#include "TermPropWizardSelectorOptions.h"
#include "TermPropWizardTileOptions.h"
#include "TerminalWizardIds.h"

#include <QCheckBox>
#include <QPushButton>

int CTermPropWizardMultiMonitorPerScreenOptions::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_PER_SCREEN_OPTIONS, QRect(0, 0, 210, 82), "Display Client Selection Options", m_parent);
    builder.AddButton("Show Display Client Selector", BS_AUTOCHECKBOX, QRect(10, 10, 120, 10), IDC_PER_SCREEN_SHOW_SELECTOR);
    builder.AddButton("Selector Options", 0, QRect(136, 8, 64, 14), IDC_PER_SCREEN_SELECTOR_OPTIONS);
    builder.AddButton("Enable Tiling", BS_AUTOCHECKBOX, QRect(10, 32, 120, 10), IDC_PER_SCREEN_TILING);
    builder.AddButton("Tiling Options", 0, QRect(136, 30, 64, 14), IDC_PER_SCREEN_TILING_OPTIONS);
    AddOkCancel(builder, 44, 58);
    return RunOptionsDialog(builder, [this](QDialog& dialog) { OnInitDialog(dialog); }, [this](QDialog& dialog) { OnOK(dialog); });
}

void CTermPropWizardMultiMonitorPerScreenOptions::OnInitDialog(QDialog& dialog)
{
    // A value other than YES, an empty one included, leaves the box clear.
    DialogItem<QCheckBox>(dialog, IDC_PER_SCREEN_SHOW_SELECTOR)
        ->setChecked(m_pConfig->GetValue(NumberedAttribute("Screen", m_nScreen, "_ShowSelector")) == "YES");
    DialogItem<QCheckBox>(dialog, IDC_PER_SCREEN_TILING)
        ->setChecked(m_pConfig->GetValue(NumberedAttribute("Screen", m_nScreen, "_EnableTiling")) == "YES");
    // QCheckBox::clicked comes from the user's clicks and not from setChecked, so the loading
    // above does not trigger it. The UpdateButtons call at the end gives the buttons their first
    // state.
    for (int id : {IDC_PER_SCREEN_SHOW_SELECTOR, IDC_PER_SCREEN_TILING})
        QObject::connect(DialogItem<QCheckBox>(dialog, id), &QCheckBox::clicked, &dialog, [this, &dialog] { UpdateButtons(dialog); });
    QObject::connect(DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_SELECTOR_OPTIONS), &QPushButton::clicked, &dialog,
                     [this, &dialog] { OnSelectorOptions(dialog); });
    QObject::connect(DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_TILING_OPTIONS), &QPushButton::clicked, &dialog,
                     [this, &dialog] { OnTilingOptions(dialog); });
    UpdateButtons(dialog);
}

void CTermPropWizardMultiMonitorPerScreenOptions::UpdateButtons(QDialog& dialog)
{
    DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_SELECTOR_OPTIONS)
        ->setEnabled(DialogItem<QCheckBox>(dialog, IDC_PER_SCREEN_SHOW_SELECTOR)->isChecked());
    DialogItem<QPushButton>(dialog, IDC_PER_SCREEN_TILING_OPTIONS)
        ->setEnabled(DialogItem<QCheckBox>(dialog, IDC_PER_SCREEN_TILING)->isChecked());
}

void CTermPropWizardMultiMonitorPerScreenOptions::OnSelectorOptions(QDialog& dialog)
{
    CTermPropWizardSelectorOptions options(&dialog);
    options.m_pConfig = m_pConfig;
    options.m_pServer = m_pConfig->GetServer();
    // The selector settings open read-only when this screen's _ShowSelector value comes from a
    // group.
    options.m_nReadOnly = m_pConfig->IsValueFromGroup(NumberedAttribute("Screen", m_nScreen, "_ShowSelector")) != 0 ? 1 : 0;
    options.m_bTilingEnabled = m_pConfig->GetValue(NumberedAttribute("Screen", m_nScreen, "_EnableTiling")) == "YES";
    options.SetScreen(m_nScreen);
    options.DoModal();
}

void CTermPropWizardMultiMonitorPerScreenOptions::OnTilingOptions(QDialog& dialog)
{
    CTermPropWizardTileOptions options(&dialog);
    options.m_pConfig = m_pConfig;
    options.SetScreen(m_nScreen);
    options.DoModal();
}

void CTermPropWizardMultiMonitorPerScreenOptions::OnOK(QDialog& dialog)
{
    // The group flag is taken from NumberOfMonitors, not from the two attributes written here, so
    // both are stored with the flag of the monitor layout. With m_nScreen 2 and the first box
    // ticked, Screen2_ShowSelector becomes YES.
    const bool group = m_pConfig->GetUseGroupValue("NumberOfMonitors");
    const auto yesNo = [&dialog](int id) { return YesNo(DialogItem<QCheckBox>(dialog, id)->isChecked()); };
    m_pConfig->SetValue(NumberedAttribute("Screen", m_nScreen, "_ShowSelector"), yesNo(IDC_PER_SCREEN_SHOW_SELECTOR), group);
    m_pConfig->SetValue(NumberedAttribute("Screen", m_nScreen, "_EnableTiling"), yesNo(IDC_PER_SCREEN_TILING), group);
}
