// Change rows as a server sends them, tested against a shown node of every kind and tab: any
// bytes as the change table.
#include "PageRefreshRules.h"
#include "TreeIds.h"
#include "TreeItemData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataTable changes;
    if (changes.FromBuffer(std::string_view(reinterpret_cast<const char*>(data), size)) != 0) return 0;
    const uint32_t kinds[] = {KIND_SERVER, KIND_TERMINAL_GROUP, KIND_TERMINAL, KIND_TERMINAL_SERVER, KIND_DISPLAY_CLIENT,
                              KIND_TERMINAL_DISPLAY_CLIENT, KIND_DISPLAY_SERVERS_FOLDER, KIND_DISPLAY_CLIENTS_FOLDER,
                              KIND_TERMINALS_FOLDER, KIND_USER_GROUP, KIND_USER, KIND_USERS_FOLDER, KIND_CAMERA,
                              KIND_OVERLAY, KIND_VCENTER};
    for (uint32_t kind : kinds) {
        TREEITEMDATA node;
        node.Kind = kind;
        node.SubKind = kind == KIND_VCENTER ? SUB_VC_SERVER : 1;
        node.Id = 1;
        for (int64_t row = 0; row < changes.GetRowCount(); ++row) ChangeConcernsNode(changes, row, node);
        for (int tab = 0; tab < 9; ++tab) ReloadFlag(ChoosePageRefresh(kind, node.SubKind, tab), &changes);
    }
    return 0;
}
