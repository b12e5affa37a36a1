#pragma once
// Builds a dialog in code from the items of a dialog template: positions in dialog units of the
// dialog's font, each child named by its id. Items are widgets, so nothing can overrun.
#include <QDialog>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Class atoms and the styles the builder reads.
constexpr uint16_t kButtonClass = 0x0080;
constexpr uint16_t kEditClass = 0x0081;
constexpr uint16_t kStaticClass = 0x0082;
constexpr uint16_t kListBoxClass = 0x0083;
constexpr uint16_t kComboBoxClass = 0x0085;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_CHECKBOX = 0x2;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_RADIOBUTTON = 0x4;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VSCROLL = 0x00200000;

class QLabel;

class CDlgTemplateBuilder
{
public:
    virtual ~CDlgTemplateBuilder() = default;

    // Starts a new dialog; rectangles are in dialog units.
    QDialog& BeginTemplate(uint32_t style, const QRect& rect, const std::string& caption, uint32_t exStyle = 0);
    QWidget* AddItem(uint16_t classAtom, uint32_t style, const QRect& rect, int id, uint32_t exStyle = 0,
                     const std::string& text = "");
    QWidget* AddButton(const std::string& text, uint32_t style, const QRect& rect, int id);
    QWidget* AddStatic(const std::string& text, uint32_t style, const QRect& rect, int id);
    QWidget* AddComboBox(uint32_t style, const QRect& rect, int id);
    QWidget* AddGroupBox(const std::string& text, uint32_t style, const QRect& rect, int id);
    int GetItemCount() const { return m_items; }
    // A control of the caller's own class, placed, named and shown like the template's items; made
    // from the dialog and any further arguments.
    template <class T, class... Args>
    T* AddControl(const QRect& rect, int id, Args&&... args)
    {
        if (!m_dialog) return nullptr;
        auto* item = new T(m_dialog.get(), std::forward<Args>(args)...);
        Place(*item, rect, id);
        return item;
    }

    // The dialog built, for its caller to own.
    std::unique_ptr<QDialog> Take() { return std::move(m_dialog); }

private:
    void Place(QWidget& item, const QRect& rect, int id);
    // A text with a mnemonic ("&User Name:") leads to the next item that is no text.
    void LinkMnemonic(QWidget& item);
    QRect ToPixels(const QRect& units) const;
    std::unique_ptr<QDialog> m_dialog;
    int m_items = 0;
    QLabel* m_mnemonic = nullptr;
};
