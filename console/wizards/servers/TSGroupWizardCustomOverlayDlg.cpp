/*
 * Builds and runs a small modal form over the object's own members: they fill the edits, and only
 * a close with IDOK writes the edits back. The numbers pass through a local array first, so a
 * cancelled or half-valid entry leaves the members as they were.
 */
#include "TSGroupWizardCustomOverlayDlg.h"

#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "ServersWizardIds.h"
#include "UserPrompts.h"

#include <QLineEdit>

#include <optional>
#include <utility>

int CTSGroupWizardCustomOverlayDlg::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_CUSTOM_OVERLAY, QRect(0, 0, 186, 100), "Custom Overlay", m_parent);
    builder.AddStatic("Name:", 0, QRect(7, 9, 40, 10), -1);
    QLineEdit& name = AddEdit(builder, QRect(50, 7, 129, 12), IDC_OVERLAY_NAME);
    // Member, control id and caption are matched by position, and fields and typed below follow
    // the same order, so a new or moved entry has to change in each of them.
    const std::pair<int*, int> numbers[] = {
        {&m_nLeft, IDC_OVERLAY_LEFT}, {&m_nTop, IDC_OVERLAY_TOP}, {&m_nWidth, IDC_OVERLAY_WIDTH}, {&m_nHeight, IDC_OVERLAY_HEIGHT}};
    const char* const captions[] = {"Left:", "Top:", "Width:", "Height:"};
    std::vector<QLineEdit*> fields;
    for (size_t index = 0; index < std::size(numbers); ++index) {
        // Even entries go left and odd ones right, two to a row: index 3 (Height) gets x 97 and y
        // 27 + 1 * 18 = 45.
        const int x = index % 2 == 0 ? 7 : 97;
        const int y = 27 + static_cast<int>(index / 2) * 18;
        builder.AddStatic(captions[index], 0, QRect(x, y + 2, 40, 10), -1);
        QLineEdit& field = AddEdit(builder, QRect(x + 43, y, 39, 12), numbers[index].second);
        field.setText(QString::number(*numbers[index].first));
        AcceptDigitsOnly(field);
        fields.push_back(&field);
    }
    AddOkCancel(builder, 74, 79);
    const auto dialog = builder.Take();
    name.setText(ToQ(m_strName));
    name.setFocus();
    int typed[4] = {};
    ConnectDialogButtons(*dialog, [&] {
        for (size_t index = 0; index < fields.size(); ++index) {
            const std::optional<int> value = ReadInt(*fields[index]);
            if (!value) return false;
            typed[index] = *value;
        }
        return true;
    });
    const int result = UserPrompts().RunDialog(*dialog);
    if (result != IDOK) return result;
    m_strName = FromQ(name.text());
    for (size_t index = 0; index < std::size(numbers); ++index) *numbers[index].first = typed[index];
    return result;
}
