#pragma once
// A list box with text, selection and item-data operations.
#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

class VyxListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit VyxListBox(QWidget* parent = nullptr);

    std::string GetText(int index) const;
    void AddString(const std::string& text, intptr_t data);
    // False when the data runs out before the strings; the strings before stay added.
    bool AddStrings(const std::vector<std::string>& texts, const std::vector<intptr_t>* data = nullptr);
    intptr_t GetItemData(int index) const;
    void GetAllStrings(std::vector<std::string>& texts) const;
    void GetSelectedStrings(std::vector<std::string>& texts) const;
    void GetSelectedItemData(std::vector<intptr_t>& data) const;
    void DeleteSelectedStrings();
};
