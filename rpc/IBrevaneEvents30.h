#pragma once
// A console's event sink: what the server fires at every connected console. A failed result means
// the console can no longer take events and is dropped.
#include "platform/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

class IBrevaneEvents30
{
public:
    virtual ~IBrevaneEvents30() = default;
    // One element: the change table's byte stream.
    virtual HRESULT DBChanged(const std::vector<std::string>& table) = 0;
    virtual HRESULT RefreshTree(int32_t nothing) = 0;
    virtual HRESULT DisplayMessage(const std::string& title, const std::string& message, int32_t buttons,
                                   int32_t timeout) = 0;
};
