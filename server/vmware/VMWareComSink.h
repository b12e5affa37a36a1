#pragma once
// The vCenter thread's subscriber to the client's update notice. Changes are fetched by the poll,
// so the notice itself needs no action.
#include <cstdint>

struct VMWareComSink
{
    void UpdateAvailable(int32_t) {}
};
