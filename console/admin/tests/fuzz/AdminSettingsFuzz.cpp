// Settings values as a server stores them: name-server and e-mail lists, terminal id lists,
// multicast addresses and server names, any bytes. The lists come back trimmed, distinct and
// without empty items, an id list survives its own text, an address the checks pass is a
// multicast one, and an address the e-mail dialog takes stays one item of the list.
#include "BVConfigEmailDlg.h"
#include "BVConfigMulticast.h"
#include "BrevaneConfiguration.h"
#include "DistinctList.h"
#include "IdList.h"
#include "StoredValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

void CheckList(const CStringArrayEx& list)
{
    std::set<std::string> seen;
    for (const std::string& item : list) {
        if (item.empty() || item.find(';') != std::string::npos || !seen.insert(item).second) std::abort();
        if (item.front() == ' ' || item.back() == ' ') std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckList(SplitDistinctList(text));
    if (IsStorableEmailAddress(text) && SplitDistinctList(text).size() > 1) std::abort();
    const CTableIdArray ids = ParseIdList(text);
    const CTableIdArray again = ParseIdList(ids.ToString());
    if (again.GetCount() != ids.GetCount()) std::abort();
    for (int64_t i = 0; i < ids.GetCount(); ++i)
        if (again[i] != ids[i]) std::abort();
    const int64_t number = int64_t(size);
    if (MulticastCheck(text, number, number, number % 3, 1).empty()) {
        const auto fields = ParseDottedQuad(text);
        if (!fields || (*fields)[0] < 224 || (*fields)[0] > 239) std::abort();
    }
    if (ServerHostName(text).size() > text.size()) std::abort();
    return 0;
}
