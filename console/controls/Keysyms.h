/*
 * Key codes as the X protocol numbers them: a printable character such as the space keeps its
 * Latin-1 code, while Tab, Return and the modifiers lie in the 0xff00 to 0xffff block.
 */
#pragma once
// The X keysyms the remote views send.
#include <cstdint>

constexpr uint32_t XK_space = 0x20;
constexpr uint32_t XK_Tab = 0xff09;
constexpr uint32_t XK_Return = 0xff0d;
constexpr uint32_t XK_Escape = 0xff1b;
constexpr uint32_t XK_Delete = 0xffff;
constexpr uint32_t XK_Shift_L = 0xffe1;
constexpr uint32_t XK_Shift_R = 0xffe2;
constexpr uint32_t XK_Control_L = 0xffe3;
constexpr uint32_t XK_Control_R = 0xffe4;
constexpr uint32_t XK_Alt_L = 0xffe9;
constexpr uint32_t XK_Alt_R = 0xffea;
