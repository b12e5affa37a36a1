#pragma once
// Unsigned 16-bit values (the statement builder's mark lists).
#include "TypedArray.h"

class CWordArrayEx : public CTypedArray<uint16_t>
{
};
