// Change events as a server sends them: any bytes through the sink and its dispatch to a
// registered window.
#include "CorvisklineSink.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCorvisklineSink sink(nullptr);
    sink.SetServerName("fuzz");
    auto window = std::make_shared<CPostTarget>();
    sink.GetEventManager().RegisterWindow(window, 2100, "Terminals", "", "");
    sink.GetEventManager().RegisterWindow(window, 2101, "TerminalCommands", "rowkey", "1");
    sink.GetEventManager().RegisterWindow(window, 2102, "Tree", "ParentId", "0");
    sink.DBChanged({std::string(reinterpret_cast<const char*>(data), size)});
    return 0;
}
