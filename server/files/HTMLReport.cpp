/*
 * Turns a template's head into query files and variables, loads those files and passes the
 * variables' values on to the declarations found in them. Prepare runs these steps in order; a
 * query file that fails is noted in errors and the others still go on. The lists are only added
 * to, so a second Prepare without Clear doubles the entries.
 */
#include "HTMLReport.h"

#include "InstallName.h"
#include "StringArrayEx.h"
#include "StringEx.h"

void CHTMLReport::Clear()
{
    queryFiles.clear();
    variables.clear();
    errors.clear();
    reportType.clear();
    reportDescription.clear();
    CHTMLDoc::Clear();
}

void CHTMLReport::ReadHead()
{
    CHTMLTag* head = FindTag("head");
    if (!head) return;
    auto position = head->children.begin();
    // Each call leaves position behind the tag it returned, so the loop moves on by itself. Only
    // direct children of the head are seen.
    for (CHTMLTag* meta = head->NextChildNamed(position, "meta"); meta;
         meta = head->NextChildNamed(position, "meta")) {
        const std::string scheme = meta->GetAttribute("scheme");
        const std::string content = meta->GetAttribute("content");
        if (EqualNoCase(scheme, "reporttype")) {
            reportType = content;
        } else if (EqualNoCase(scheme, "reportdescription")) {
            reportDescription = content;
        } else if (EqualNoCase(scheme, "sql")) {
            queryFiles.push_back(std::make_unique<CHTMLSqlQueryFile>(content, meta->GetAttribute("name")));
        } else if (EqualNoCase(scheme, "sqlvar")) {
            const CStringArrayEx fields(content, ',');
            CSqlReportVariable variable;
            variable.SetName(meta->GetAttribute("name"));
            variable.label = variable.GetName();
            // Content "int,5" gives type "int" with value "5"; any other count of fields gives a
            // string holding the first one.
            if (fields.size() == 2) variable.SetTyped(fields[0], fields[1]);
            else variable.SetTyped("string", fields.empty() ? std::string() : fields[0]);
            variables.push_back(std::move(variable));
        }
    }
}

void CHTMLReport::Prepare(const std::string& templateFolder)
{
    ReadHead();
    for (const auto& query : queryFiles) {
        // Only files of the template folder: a template must not read the rest of the machine.
        const std::optional<std::string> path = ResolveInstallName(templateFolder, query->path);
        // A refused path stops the test before Load, so it is never opened, and is reported like a
        // missing file.
        if (!path || !query->Load(*path)) errors.push_back("Query file '" + query->path + "' not found");
        if (!query->error.empty()) errors.push_back(query->error);
    }
    BindVariables();
}

void CHTMLReport::BindVariables()
{
    for (const CSqlReportVariable& variable : variables) {
        // Name "orders:from" binds "from" in the query orders alone; plain "from" binds in each
        // query that declares it with the same type.
        const size_t colon = variable.label.find(':');
        const bool prefixed = colon != std::string::npos;
        const std::string prefix = prefixed ? variable.label.substr(0, colon) : std::string();
        const std::string bare = prefixed ? variable.label.substr(colon + 1) : variable.label;
        for (const auto& query : queryFiles) {
            if (prefixed && !EqualNoCase(query->name, prefix)) continue;
            for (CSqlReportVariable& declared : query->variables) {
                if (!EqualNoCase(declared.GetName(), bare) || !EqualNoCase(declared.typeName, variable.typeName))
                    continue;
                // Copies the CSqlValue part alone; what CSqlReportVariable adds stays as declared.
                // When two variables match, the later one wins.
                static_cast<CSqlValue&>(declared) = variable;
                declared.bound = true;
            }
        }
    }
}
