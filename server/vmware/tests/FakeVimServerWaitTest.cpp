// The scripted fake that the VMware threads' tests use: its hang ends with Abort from another thread.
#include "FakeVimServer.h"

#include <gtest/gtest.h>

#include <thread>

TEST(FakeVimServerWaitTest, ScriptedCallsAreLoggedFailAndHangUntilAbort)
{
    auto script = std::make_shared<FakeVimScript>();
    script->machines = {"vm-1"};
    script->failing = {"VirtualMachine.PowerOff"};
    script->hanging = {"GetUpdates"};
    CFakeVimServer server(script);

    EXPECT_EQ(server.Connect("https://vc/sdk", "user", "secret"), 1);
    auto vm = server.GetVirtualMachine("vm-1");
    ASSERT_TRUE(vm);
    EXPECT_EQ(server.GetVirtualMachine("vm-2"), nullptr);
    auto task = vm->PowerOn();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetType(), "VirtualMachine.PowerOn");
    EXPECT_EQ(vm->PowerOff(), nullptr);

    int code = 0;
    std::thread poller([&] {
        try {
            server.GetUpdates();
        } catch (const CVimError& error) {
            code = error.Code();
        }
    });
    ASSERT_TRUE(script->WaitForCall("GetUpdates"));
    server.Abort();
    poller.join();
    EXPECT_EQ(code, VIM_ABORTED);
    EXPECT_THROW(server.GetInventory(), CVimError);

    EXPECT_EQ(script->Calls(),
              (std::vector<std::string>{"Connect https://vc/sdk user", "GetVirtualMachine vm-1", "GetVirtualMachine vm-2",
                                        "VirtualMachine.PowerOn vm-1", "VirtualMachine.PowerOff vm-1", "GetUpdates",
                                        "GetInventory"}));
}
