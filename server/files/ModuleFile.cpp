/*
 * Takes decrypted module content apart and builds the SQL that registers or removes the module.
 * SplitModuleContent finds the description, ParseModuleDescription reads it line by line into a
 * ModuleDescription, and BuildModuleStatements appends the statements to the caller's array
 * without running them. Lines that do not fit are skipped without an error. A description without
 * an id therefore parses to an empty id, for which no statements are built.
 */
#include "ModuleFile.h"

#include "ConstructSql.h"
#include "StringArrayEx.h"
#include "StringEx.h"

namespace {

// Splits one line into fields; a field ends at a tab, or also at a space when blankEnds(index).
template <typename BlankEnds>
std::vector<std::string> SplitFields(std::string_view line, BlankEnds blankEnds)
{
    // Runs of separators are skipped, so no field is ever empty and a column left blank moves the
    // later ones to the left. Text after the tenth field is dropped.
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < kModuleMaxFields) {
        const bool blanks = blankEnds(fields.size());
        while (at < line.size() && (line[at] == '\t' || (blanks && line[at] == ' '))) ++at;
        if (at >= line.size()) break;
        size_t end = at;
        while (end < line.size() && line[end] != '\t' && !(blanks && line[end] == ' ')) ++end;
        fields.emplace_back(line.substr(at, end - at));
        at = end < line.size() ? end + 1 : end;
    }
    return fields;
}

// The results are views into text, which must outlive them. The pass at i == text.size() closes
// the last line, and empty lines, such as the one between '\r' and '\n', are left out.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        if (i > start) lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

// Needs at least four fields, which the caller checks. A type "LIST:a,,b" becomes "LIST" with the
// items "a" and "b"; the list text is cut at kModuleMaxListText characters.
ModuleParameter MakeParameter(const std::vector<std::string>& fields)
{
    ModuleParameter parameter{fields[0], fields[1], fields[2], fields[3], {}};
    if (parameter.type.find("LIST:") == std::string::npos) return parameter;
    const size_t colon = parameter.type.find(':');
    const std::string list = parameter.type.substr(colon + 1, kModuleMaxListText);
    parameter.type.erase(colon);
    for (const std::string& item : CStringArrayEx(list, ','))
        if (!item.empty()) parameter.listItems.push_back(item);
    return parameter;
}

void AddInsert(CStringArrayEx& statements, const char* table,
               std::initializer_list<std::pair<const char*, std::string_view>> values)
{
    CConstructSql insert;
    insert.SetTable(table, CConstructSql::StatementInsert);
    for (const auto& [column, value] : values) insert.AddValueString(column, value, true);
    statements.push_back(insert.GetSql());
}

}  // namespace

bool SplitModuleContent(const uint8_t* bytes, size_t size, std::string_view& description, size_t& dataOffset)
{
    if (size < 4) return false;
    const uint64_t length = uint64_t(bytes[0]) << 24 | uint64_t(bytes[1]) << 16 | uint64_t(bytes[2]) << 8 | bytes[3];
    // Subtracting from size cannot wrap after the test for 4 bytes, whereas adding to an arbitrary
    // length might. The bytes 0, 0, 0, 5 give 5 characters of text and data at offset 9.
    if (length > size - 4) return false;
    description = std::string_view(reinterpret_cast<const char*>(bytes + 4), size_t(length));
    dataOffset = 4 + size_t(length);
    return true;
}

ModuleDescription ParseModuleDescription(std::string_view text)
{
    ModuleDescription module;
    // Once the "Parameters" line has set this, it stays set, and the remaining lines are all read
    // as parameters.
    bool parameters = false;
    for (std::string_view line : SplitLines(text)) {
        // "##ModID x" is read as "ModID x", while a line with a single '#' is a comment. "###"
        // also ends as a comment, since one '#' is left.
        if (line.starts_with("##")) line.remove_prefix(2);
        if (line.starts_with("#")) continue;
        // In the header only the first field ends at a space, so "Name My module" keeps "My
        // module" whole. In a parameter line the first three fields do, and the description after
        // them may contain spaces.
        const std::vector<std::string> fields =
            parameters ? SplitFields(line, [](size_t index) { return index < 3; })
                       : SplitFields(line, [](size_t index) { return index == 0; });
        if (fields.empty() || fields[0].empty()) continue;
        if (!parameters && fields[0] == "Parameters") {
            parameters = true;
            continue;
        }
        if (!parameters) {
            if (fields.size() < 2 || fields[1].empty()) continue;
            // Until the id is known, other header lines are dropped, so "ModID" has to come before
            // them.
            if (module.id.empty()) {
                if (fields[0] == "ModID") module.id = fields[1];
            } else if (fields[0] == "ReqFeatures") {
                // The first '=' splits: "A=1=2" gives "A" and "1=2". Without one the whole field
                // is the attribute and the value is empty.
                const size_t equals = fields[1].find('=');
                module.requirements.emplace_back(fields[1].substr(0, equals),
                                                 equals == std::string::npos ? "" : fields[1].substr(equals + 1));
            } else {
                module.headerValues.emplace_back(fields[0], fields[1]);
            }
        } else if (!module.id.empty() && fields.size() >= 4 && !fields[2].empty() && !fields[3].empty()) {
            module.parameters.push_back(MakeParameter(fields));
        }
    }
    return module;
}

void BuildModuleStatements(const ModuleDescription& module, const std::vector<std::string>& moduleColumns,
                           CStringArrayEx& statements)
{
    if (module.id.empty()) return;
    // The row has to be inserted first, because the updates that follow find it by its ModId.
    AddInsert(statements, "Modules", {{"ModId", module.id}});
    for (const auto& [field, value] : module.headerValues) {
        for (const std::string& column : moduleColumns) {
            // A field from the file only selects a column and is never written into the SQL as a
            // name. A field that matches no column has no effect.
            if (!EqualNoCase(column, field)) continue;
            CConstructSql update;
            update.SetTable("Modules", CConstructSql::StatementUpdate);
            update.AddSetString(column, value, true);
            update.AddWhereString("ModId", module.id, "=", "AND", true);
            statements.push_back(update.GetSql());
            break;
        }
    }
    for (const auto& [attribute, value] : module.requirements)
        AddInsert(statements, "ModuleRequirements", {{"ModId", module.id}, {"Attribute", attribute}, {"Value", value}});
    for (const ModuleParameter& parameter : module.parameters) {
        for (const std::string& item : parameter.listItems)
            AddInsert(statements, "ModulePropLists",
                      {{"ModId", module.id}, {"PropertyName", parameter.name}, {"PropertyValue", item}});
        AddInsert(statements, "ModuleProperties",
                  {{"ModId", module.id},
                   {"PropertyName", parameter.name},
                   {"DefaultValue", parameter.defaultValue},
                   {"Type", parameter.type},
                   {"Description", parameter.description}});
    }
}

// Names the same four tables that BuildModuleStatements fills; a table added there has to be added
// here, or its rows stay behind.
void BuildModuleDeletes(const std::string& id, CStringArrayEx& statements)
{
    for (const char* table : {"Modules", "ModuleProperties", "ModuleRequirements", "ModulePropLists"}) {
        CConstructSql remove;
        remove.SetTable(table, CConstructSql::StatementDelete);
        remove.AddWhereString("ModId", id, "=", "AND", true);
        statements.push_back(remove.GetSql());
    }
}
