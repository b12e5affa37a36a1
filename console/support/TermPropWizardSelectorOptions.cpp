/*
 * Runs a small modal dialog that edits how the display client selector hides, tiles and sizes its
 * menu. DoModal builds the controls, OnInitDialog fills them from the attributes named by the
 * three name members, and OnOK writes back under the same names. A caller that wants one screen's
 * options therefore calls SetScreen before DoModal. User kinds have no size choice: the box is
 * hidden on loading and skipped on writing.
 */
#include "TermPropWizardSelectorOptions.h"

#include "Atoi.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "OptionsDialog.h"
#include "TerminalWizardIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace {

struct SelectorSize
{
    const char* name;
    int value;
};
constexpr SelectorSize kSizes[] = {{"Small", 11}, {"Normal", 14}, {"Medium", 17},
                                   {"Large", 20}, {"Very Large", 25}, {"Extra Large", 34}};
constexpr int kSizeCount = int(sizeof(kSizes) / sizeof(kSizes[0]));

}  // namespace

// Inverse of SelectorSizeValue over the table: 17 gives index 2, and index 2 gives 17. A value
// that is not an exact entry, such as 15, gives -1, which a combo box shows as no selection.
int FindSelectorSizeIndex(int value)
{
    for (int index = 0; index < kSizeCount; ++index)
        if (kSizes[index].value == value) return index;
    return -1;
}

// The lower bound matters because a combo box with nothing chosen reports index -1.
int SelectorSizeValue(int index) { return index >= 0 && index < kSizeCount ? kSizes[index].value : -1; }

void CTermPropWizardSelectorOptions::SetScreen(int screen)
{
    const std::string prefix = "Screen" + std::to_string(screen) + "_";
    m_strAutoHide = prefix + "AutoHideSelector";
    m_strSize = prefix + "SelectorSize";
    m_strTile = prefix + "TileOnGroupSelectorActivation";
}

bool CTermPropWizardSelectorOptions::IsUserKind() const
{
    return m_pConfig && (m_pConfig->Kind == KIND_USER || m_pConfig->Kind == KIND_USER_GROUP);
}

int CTermPropWizardSelectorOptions::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SELECTOR_OPTIONS, QRect(0, 0, 190, 82), "Display Client Selector Options", m_parent);
    builder.AddButton("Auto-hide Selector", BS_AUTOCHECKBOX, QRect(10, 8, 170, 10), IDC_AUTO_HIDE);
    builder.AddButton("Tile on Selector activation", BS_AUTOCHECKBOX, QRect(10, 22, 170, 10), IDC_TILE_ON_SELECTOR);
    builder.AddStatic("Selector Menu Size", 0, QRect(10, 40, 70, 8), IDC_SELECTOR_SIZE_LABEL);
    builder.AddComboBox(0, QRect(84, 38, 96, 80), IDC_SELECTOR_SIZE);
    AddOkCancel(builder, 80, 62);
    return RunOptionsDialog(
        builder, [this](QDialog& dialog) { OnInitDialog(dialog); }, [this](QDialog& dialog) { OnOK(dialog); });
}

void CTermPropWizardSelectorOptions::OnInitDialog(QDialog& dialog)
{
    auto* sizes = DialogItem<QComboBox>(dialog, IDC_SELECTOR_SIZE);
    for (const SelectorSize& size : kSizes) sizes->addItem(size.name);
    // Qt selects the first entry when items are added to an empty combo box; clearing that keeps
    // "Small" from looking like the stored size.
    sizes->setCurrentIndex(-1);
    if (!m_pConfig) return;
    auto* autoHide = DialogItem<QCheckBox>(dialog, IDC_AUTO_HIDE);
    auto* tile = DialogItem<QCheckBox>(dialog, IDC_TILE_ON_SELECTOR);
    autoHide->setChecked(m_pConfig->GetValue(m_strAutoHide) == "YES");
    tile->setChecked(m_pConfig->GetValue(m_strTile) == "YES");
    if (m_nReadOnly == 1) {
        autoHide->setEnabled(false);
        sizes->setEnabled(false);
        tile->setEnabled(false);
    }
    // This step can disable the box but not enable it, so it cannot undo the read-only state set
    // above.
    if (!m_bTilingEnabled) tile->setEnabled(false);
    const bool user = IsUserKind();
    sizes->setVisible(!user);
    DialogItem<QLabel>(dialog, IDC_SELECTOR_SIZE_LABEL)->setVisible(!user);
    // A stored number outside the table leaves the box empty, and OnOK then keeps that number.
    if (!user) sizes->setCurrentIndex(FindSelectorSizeIndex(Atoi(m_pConfig->GetValue(m_strSize))));
}

void CTermPropWizardSelectorOptions::OnOK(QDialog& dialog)
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    const bool flag = m_nReadOnly != 0;
    config.SetValue(m_strAutoHide, DialogItem<QCheckBox>(dialog, IDC_AUTO_HIDE)->isChecked() ? "YES" : "NO", flag);
    config.SetValue(m_strTile, DialogItem<QCheckBox>(dialog, IDC_TILE_ON_SELECTOR)->isChecked() ? "YES" : "NO", flag);
    // Without a chosen size the stored one stays.
    const int size = SelectorSizeValue(DialogItem<QComboBox>(dialog, IDC_SELECTOR_SIZE)->currentIndex());
    if (!IsUserKind() && size > 0) config.SetValue(m_strSize, std::to_string(size), flag);
}
