#pragma once
// The wiring every small dialog shares: OK (1) and Cancel (2) as the builder made them, a
// control found by its id, and a number typed into a digits-only edit.
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class CDlgTemplateBuilder;
class QLineEdit;
class QRect;

// Starts a dialog of the id ("IDD_<id>") with its caption, owned by the parent window while it
// runs; rectangles in dialog units.
QDialog& BeginDialog(CDlgTemplateBuilder& builder, int id, const QRect& rect, const std::string& caption,
                     QWidget* parent);
// Takes the built dialog, lets init wire it and runs it; the owner's dialog pointer points at it
// meanwhile. The owner's pointers into it are cleared once it is gone.
int RunBuiltDialog(CDlgTemplateBuilder& builder, QDialog*& current, const std::function<void(QDialog&)>& init);
template <class... Controls>
int RunBuiltDialog(CDlgTemplateBuilder& builder, QDialog*& current, const std::function<void(QDialog&)>& init,
                   Controls*&... controls)
{
    const int result = RunBuiltDialog(builder, current, init);
    ((controls = nullptr), ...);
    return result;
}
// OK and Cancel side by side from the point given.
void AddOkCancel(CDlgTemplateBuilder& builder, int x, int y);
QLineEdit& AddEdit(CDlgTemplateBuilder& builder, const QRect& rect, int id);

// OK closes with IDOK once the check lets it (none: always), Cancel with IDCANCEL.
void ConnectDialogButtons(QDialog& dialog, std::function<bool()> check = {});

template <class T>
T* DialogItem(const QDialog& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// Lets only digits be typed.
void AcceptDigitsOnly(QLineEdit& edit);
// The edit's number; none, after telling the user, for a text that is no int.
std::optional<int> ReadInt(const QLineEdit& edit);
