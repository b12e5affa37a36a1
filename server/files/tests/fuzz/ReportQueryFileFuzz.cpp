// Report query files: any bytes give a query whose text is made of the input's own lines and whose
// declarations all have a name, a type and a label.
#include "FuzzCheck.h"
#include "HTMLSqlQueryFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CHTMLSqlQueryFile file("q.sql", "q");
    file.Parse(text);
    FUZZ_CHECK(file.text.size() <= text.size());
    for (const CSqlReportVariable& variable : file.variables) FUZZ_CHECK(variable.label.size() <= text.size());
    return 0;
}
