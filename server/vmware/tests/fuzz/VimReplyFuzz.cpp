// vCenter's SOAP replies from bytes: the first byte picks the method whose reply the rest is.
#include "FuzzCheck.h"
#include "VimReply.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

static void Decode(uint8_t which, std::string_view body)
{
    switch (which % 6) {
    case 0: DecodeServiceContent(DecodeVimReply(body, "RetrieveServiceContent").response); break;
    case 1: {
        const VimReply reply = DecodeVimReply(body, "RetrievePropertiesEx");
        std::string token;
        const std::vector<VimInventoryRecord> records = IndexInventory(DecodeInventoryObjects(DecodeRetrieveResult(reply.response, token)));
        for (const VimInventoryRecord& record : records)
            FUZZ_CHECK(record.parentIndex < static_cast<int32_t>(records.size()));
        break;
    }
    case 2: {
        const VimReply reply = DecodeVimReply(body, "WaitForUpdatesEx");
        std::string version;
        const std::map<std::string, int32_t> kinds = {{"f1", VIM_UPDATES_TASKS}, {"f2", VIM_UPDATES_PROPERTIES},
                                                      {"f3", VIM_UPDATES_INVENTORY}};
        for (const VimUpdateRecord& record : DecodeUpdateSet(reply.response, kinds, version))
            FUZZ_CHECK(record.kind >= VIM_UPDATES_TASKS && record.kind <= VIM_UPDATES_PROPERTIES);
        break;
    }
    case 3: {
        const VimReply reply = DecodeVimReply(body, "RetrievePropertiesEx");
        std::string token;
        for (const VimObjectContent& object : DecodeRetrieveResult(reply.response, token)) {
            const std::vector<VimSnapshotRecord> snapshots = DecodeSnapshotInfo(object.Find("snapshot"));
            for (size_t i = 0; i < snapshots.size(); ++i) FUZZ_CHECK(snapshots[i].parentIndex < static_cast<int32_t>(i));
            DecodeTaskInfo(object.Find("info"));
        }
        break;
    }
    case 4: {
        const VimReply reply = DecodeVimReply(body, "RetrievePropertiesEx");
        std::string token;
        for (const VimObjectContent& object : DecodeRetrieveResult(reply.response, token))
            DecodeScheduledTaskInfo(object.Find("info"), object.obj);
        break;
    }
    default: DecodeReturnedMoRefs(DecodeVimReply(body, "RetrieveEntityScheduledTask").response); break;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    try {
        Decode(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const CVimError& error) {
        FUZZ_CHECK(error.Code() == VIM_MALFORMED_REPLY || error.Code() == VIM_FAULT);
    }
    return 0;
}
