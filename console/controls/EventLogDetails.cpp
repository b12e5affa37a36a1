/*
 * Shows the record's fields in a read-only dialog. DoModal formats the time, lays out one caption
 * and one value per row, adds the description below and runs the dialog until it is closed. Every
 * text is copied into a label, so nothing flows back into the object.
 */
#include "EventLogDetails.h"

#include "ControlsIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "UserPrompts.h"

#include <QLabel>

namespace {

std::string LocalTime(std::time_t time, const char* format)
{
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[64];
    // The count strftime returns becomes the string's length; it is 0 when the result does not
    // fit, which gives an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

}  // namespace

int CEventLogDetails::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_EVENT_DETAILS, QRect(0, 0, 260, 170), "Event Details", m_parent);
    const struct
    {
        const char* label;
        int id;
        std::string text;
    } fields[] = {
        {"Date:", IDC_EVENT_DATE, LocalTime(dateTime, "%x")},
        {"Time:", IDC_EVENT_TIME, LocalTime(dateTime, "%X")},
        {"User:", IDC_EVENT_USER, user},
        {"Type:", IDC_EVENT_TYPE, eventType},
        {"Source type:", IDC_EVENT_SOURCE_TYPE, sourceType},
        {"Source:", IDC_EVENT_SOURCE, source},
    };
    int y = 7;
    for (const auto& field : fields) {
        // The captions share the id -1, as nobody looks them up.
        builder.AddStatic(field.label, 0, QRect(7, y, 50, 10), -1);
        builder.AddStatic(field.text, 0, QRect(60, y, 193, 10), field.id);
        y += 13;
    }
    // Six rows of 13 units from 7 put this caption at 85; the text below fills 97 to 147, just
    // above the button at 149.
    builder.AddStatic("Description:", 0, QRect(7, y, 50, 10), -1);
    auto* text =
        static_cast<QLabel*>(builder.AddStatic(description, 0, QRect(7, y + 12, 246, 50), IDC_EVENT_DESCRIPTION));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(203, 149, 50, 14), IDOK_BUTTON);
    const auto dialog = builder.Take();
    ConnectDialogButtons(*dialog);
    return UserPrompts().RunDialog(*dialog);
}
