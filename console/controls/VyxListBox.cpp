/*
 * A multi-select list of strings, each with a number kept under Qt::UserRole. The getters that
 * fill a vector append to it without clearing it and walk the rows from top to bottom, so texts
 * and numbers read from the same selection match by position.
 */
#include "VyxListBox.h"

#include "QtText.h"

VyxListBox::VyxListBox(QWidget* parent) : QListWidget(parent) { setSelectionMode(QAbstractItemView::ExtendedSelection); }

std::string VyxListBox::GetText(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? FromQ(entry->text()) : std::string();
}

void VyxListBox::AddString(const std::string& text, intptr_t data)
{
    // Given the list as parent, the new entry is appended to it and owned by it.
    auto* entry = new QListWidgetItem(ToQ(text), this);
    entry->setData(Qt::UserRole, QVariant::fromValue<qintptr>(data));
}

bool VyxListBox::AddStrings(const std::vector<std::string>& texts, const std::vector<intptr_t>* data)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        // With three texts and two numbers, two items are added before this returns false.
        if (data && i >= data->size()) return false;
        AddString(texts[i], data ? (*data)[i] : 0);
    }
    return true;
}

intptr_t VyxListBox::GetItemData(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? intptr_t(entry->data(Qt::UserRole).value<qintptr>()) : 0;
}

void VyxListBox::GetAllStrings(std::vector<std::string>& texts) const
{
    for (int i = 0; i < count(); ++i) texts.push_back(GetText(i));
}

void VyxListBox::GetSelectedStrings(std::vector<std::string>& texts) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) texts.push_back(GetText(i));
}

void VyxListBox::GetSelectedItemData(std::vector<intptr_t>& data) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) data.push_back(GetItemData(i));
}

void VyxListBox::DeleteSelectedStrings()
{
    // Runs from the end because each removal shifts the rows after it. takeItem gives up the
    // list's ownership, so the entry is deleted here.
    for (int i = count() - 1; i >= 0; --i)
        if (item(i)->isSelected()) delete takeItem(i);
}
