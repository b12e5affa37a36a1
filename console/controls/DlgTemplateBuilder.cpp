/*
 * Makes one dialog at a time out of template-style items. BeginTemplate creates it, the Add
 * methods all end in AddItem, which picks the widget for the class atom and style, and Take hands
 * the dialog over. Positions are converted with the dialog's own font, so a font set later does
 * not move items already placed. Each item also passes through LinkMnemonic, which makes the order
 * of adding matter: a label has to come right before the control it names.
 */
#include "DlgTemplateBuilder.h"

#include "QtColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

QDialog& CDlgTemplateBuilder::BeginTemplate(uint32_t style, const QRect& rect, const std::string& caption, uint32_t)
{
    m_dialog = std::make_unique<QDialog>();
    m_items = 0;
    m_dialog->setWindowTitle(ToQ(caption));
    m_dialog->setEnabled(!(style & WS_DISABLED));
    // Sized only: a dialog never moved is placed by Qt over its parent (or mid-screen), where a
    // position of its own would put it in the screen's corner.
    m_dialog->resize(ToPixels(rect).size());
    return *m_dialog;
}

QRect CDlgTemplateBuilder::ToPixels(const QRect& units) const
{
    // A dialog unit is a quarter of the font's average character width and an eighth of its
    // height.
    const QFontMetrics metrics(m_dialog ? m_dialog->font() : QFont());
    // The average width is rounded to the nearest pixel: 52 letters of 364 pixels give 364 / 26 =
    // 14, then (14 + 1) / 2 = 7. With a base of 7 by 16, a button of 50 by 14 units becomes 87 by
    // 28 pixels.
    const int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = metrics.height();
    return QRect(units.x() * baseX / 4, units.y() * baseY / 8, units.width() * baseX / 4, units.height() * baseY / 8);
}

QWidget* CDlgTemplateBuilder::AddItem(uint16_t classAtom, uint32_t style, const QRect& rect, int id, uint32_t,
                                      const std::string& text)
{
    // There is no dialog before BeginTemplate or after Take; items asked for then are not made.
    if (!m_dialog) return nullptr;
    QWidget* item = nullptr;
    QDialog* parent = m_dialog.get();
    switch (classAtom) {
    case kButtonClass:
        // The low four bits hold one number for the kind of button, not separate flags, so they
        // are compared as a whole.
        switch (style & 0xF) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX: item = new QCheckBox(ToQ(text), parent); break;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: item = new QRadioButton(ToQ(text), parent); break;
        case BS_GROUPBOX: item = new QGroupBox(ToQ(text), parent); break;
        default: {
            auto* button = new QPushButton(ToQ(text), parent);
            button->setDefault(style & BS_DEFPUSHBUTTON);
            item = button;
        }
        }
        break;
    case kEditClass: item = new QLineEdit(ToQ(text), parent); break;
    case kListBoxClass: item = new QListWidget(parent); break;
    case kComboBoxClass: item = new QComboBox(parent); break;
    // Statics and any unknown class become labels. Plain text keeps Qt from reading markup in the
    // text shown.
    default: {
        auto* label = new QLabel(ToQ(text), parent);
        label->setTextFormat(Qt::PlainText);
        item = label;
    }
    }
    item->setObjectName(QString::number(id));
    item->setGeometry(ToPixels(rect));
    // A combo box's height in a template includes its drop-down list; closed it is one line.
    if (classAtom == kComboBoxClass) item->resize(item->width(), item->sizeHint().height());
    item->setEnabled(!(style & WS_DISABLED));
    // An explicit hide matters here: the item then stays hidden when the dialog is shown.
    item->setVisible(style & WS_VISIBLE);
    LinkMnemonic(*item);
    ++m_items;
    return item;
}

// The part of AddItem that also serves AddControl; enabling and visibility stay as the control's
// constructor left them.
void CDlgTemplateBuilder::Place(QWidget& item, const QRect& rect, int id)
{
    item.setObjectName(QString::number(id));
    item.setGeometry(ToPixels(rect));
    LinkMnemonic(item);
    ++m_items;
}

void CDlgTemplateBuilder::LinkMnemonic(QWidget& item)
{
    if (auto* label = qobject_cast<QLabel*>(&item)) {
        // A label without a mnemonic also clears the one waiting, so only the label directly
        // before a control can become its partner.
        m_mnemonic = label->text().contains('&') ? label : nullptr;
        return;
    }
    if (m_mnemonic) m_mnemonic->setBuddy(&item);
    m_mnemonic = nullptr;
}

QWidget* CDlgTemplateBuilder::AddButton(const std::string& text, uint32_t style, const QRect& rect, int id)
{
    return AddItem(kButtonClass, style | WS_CHILD | WS_VISIBLE, rect, id, 0, text);
}

QWidget* CDlgTemplateBuilder::AddStatic(const std::string& text, uint32_t style, const QRect& rect, int id)
{
    return AddItem(kStaticClass, style | WS_CHILD | WS_VISIBLE, rect, id, 0, text);
}

QWidget* CDlgTemplateBuilder::AddComboBox(uint32_t style, const QRect& rect, int id)
{
    return AddItem(kComboBoxClass, style | WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, id);
}

QWidget* CDlgTemplateBuilder::AddGroupBox(const std::string& text, uint32_t style, const QRect& rect, int id)
{
    // The kind is or-ed in, so the caller's style must leave the low four bits free: 0x9 would
    // turn into 0xF and give a push button.
    return AddItem(kButtonClass, style | WS_CHILD | WS_VISIBLE | BS_GROUPBOX, rect, id, 0, text);
}
