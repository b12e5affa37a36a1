#pragma once
// Key strokes to the remote desktop: X key events to xfreerdp's window, at most 20 per list.
#include "platform/HResult.h"

#include <cstdint>
#include <vector>

class CMsrdp;

struct CRdpKey
{
    uint32_t keysym;
    bool released;
};

constexpr HRESULT RDP_E_TOO_MANY_KEYS = HRESULT(0x80010010);

class CMsRdpNonScriptable
{
public:
    explicit CMsRdpNonScriptable(CMsrdp& control) : m_control(control) {}
    // S_OK when sent; a list over 20 keys sends nothing; E_FAIL before xfreerdp's window exists.
    HRESULT SendKeys(const std::vector<CRdpKey>& keys);

private:
    CMsrdp& m_control;
};
