#include "PropertyList.h"

#include "NumberText.h"
#include "StringEx.h"

#include <stdexcept>

void CPropertyList::Parse(std::string_view text)
{
    CStringArrayEx items(text, GetSeparator());
    std::vector<std::string> joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != "=") {
            joined.push_back(items[i]);
            continue;
        }
        if (joined.empty() || i + 1 == items.size()) throw std::invalid_argument("'=' without a name or value");
        joined.back() += "=" + items[++i];
    }
    for (const auto& item : joined) Add(item);
}

void CPropertyList::AddProperty(std::string_view name, int value)
{
    AddProperty(name, std::string_view(std::to_string(value)));
}

void CPropertyList::AddProperty(std::string_view name, int64_t value)
{
    AddProperty(name, std::string_view(FormatInt64(value)));
}

void CPropertyList::AddProperty(std::string_view name, double value)
{
    AddProperty(name, std::string_view(FormatFixed(value)));
}

void CPropertyList::AddProperty(std::string_view name, std::string_view value)
{
    std::string item(name);
    item += '=';
    item += value;
    Add(item);
}

std::string CPropertyList::GetName(size_t index) const
{
    const std::string_view item = at(index);
    return std::string(TrimSpace(item.substr(0, item.find('='))));
}

std::string CPropertyList::GetValue(size_t index) const
{
    const std::string_view item = at(index);
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) return {};
    return std::string(TrimSpace(item.substr(equals + 1)));
}

void CPropertyList::GetNameValueAt(size_t index, std::string& name, std::string& value) const
{
    name = GetName(index);
    value = GetValue(index);
}

int CPropertyList::FindProperty(std::string_view name) const
{
    for (size_t i = 0; i < size(); ++i)
        if (EqualNoCase(GetName(i), name)) return static_cast<int>(i);
    return -1;
}

std::string CPropertyList::GetProperty(std::string_view name) const
{
    const int at = FindProperty(name);
    return at < 0 ? std::string() : GetValue(static_cast<size_t>(at));
}

void CPropertyList::SetProperty(std::string_view name, std::string_view value)
{
    const int at = FindProperty(name);
    if (at < 0) {
        AddProperty(name, value);
        return;
    }
    std::string& item = (*this)[static_cast<size_t>(at)];
    item.assign(name);
    item += '=';
    item += value;
}
