#pragma once
// One row of a page's main list and the list of rows every page fills: plain, bold and header
// rows, lists of names with "None" for an empty list, and attribute rows marked when a group
// supplies the value.
#include "DataTable.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

constexpr int kColorNotSet = int(0x80000000);

struct PropLVItem
{
    std::string caption;
    std::string value;
    int image = 0;
    // Single line with end ellipsis.
    int format = 0x8020;
    int bold = 0;
    int color1 = kColorNotSet;
    int color2 = kColorNotSet;
    int color3 = kColorNotSet;
    int color4 = kColorNotSet;
    int color5 = kColorNotSet;
};

class PropLVItemList : public std::list<PropLVItem>
{
public:
    void AppendRow(const std::string& caption, const std::string& value, int image);
    void AppendBoldRow(const std::string& caption, const std::string& value, int image);
    void AppendHeaderRow(const std::string& caption, const std::string& value, int image);
    void AppendListRows(const std::vector<std::string>& strings, const std::string& caption, int image);
    void AppendTableListRows(const std::vector<int64_t>& ids, const CDataTable& table, const std::string& keyColumn,
                             const std::string& resultColumn, const std::string& caption, int image);
    void AppendMappedListRows(const std::vector<std::string>& strings, const CDataTable& table,
                              const std::string& keyColumn, const std::string& resultColumn,
                              const std::string& caption, int image);
    // A row of "TerminalProps" or "UserProps"; with groupOnly only a value the group sets for its
    // members or inherits.
    void AppendGroupValueRow(const std::string& caption, const std::string& attribute, const CDataTable& resolved,
                             bool groupOnly);
    void AppendGroupValueTextRow(const std::string& caption, const std::string& text, const std::string& attribute,
                                 const CDataTable& resolved, bool groupOnly);

    int groupImage = 1;

private:
    void AppendValueRows(const std::vector<std::string>& values, const std::string& caption, int image);
};
