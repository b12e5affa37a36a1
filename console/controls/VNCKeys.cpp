/*
 * Turns window-menu commands and typed Qt keys into X keysyms. A command becomes a fixed list of
 * presses and releases for the viewer to send in order, while a typed key is looked up once for
 * its press and again for its release. Neither function keeps any changing state.
 */
#include "VNCKeys.h"

#include "Keysyms.h"

#include <QKeyEvent>

// Each press has its release in the same list, so a full sequence leaves no key down at the
// terminal.
std::vector<std::pair<uint32_t, bool>> ShadowCommandKeys(int command)
{
    switch (command) {
    case 113:
        return {{XK_Control_L, true}, {XK_Alt_L, true}, {XK_Delete, true}, {XK_Delete, false}, {XK_Alt_L, false}, {XK_Control_L, false}};
    case 114: return {{XK_Control_L, true}, {XK_Escape, true}, {XK_Escape, false}, {XK_Control_L, false}};
    case 117: return {{XK_Alt_L, true}, {XK_Tab, true}, {XK_Alt_L, false}, {XK_Tab, false}};
    case 118: return {{XK_Alt_L, true}, {XK_Shift_L, true}, {XK_Tab, true}, {XK_Tab, false}, {XK_Shift_L, false}, {XK_Alt_L, false}};
    case 119: return {{XK_Alt_L, true}, {XK_Escape, true}, {XK_Alt_L, false}, {XK_Escape, false}};
    case 120: return {{XK_Alt_L, true}, {XK_space, true}, {XK_Alt_L, false}, {XK_space, false}};
    default: return {};
    }
}

uint32_t KeysymOf(const QKeyEvent& event)
{
    // Backtab shares Tab's keysym because Shift is sent as a key of its own.
    static const std::pair<int, uint32_t> kSpecial[] = {
        {Qt::Key_Backspace, 0xff08}, {Qt::Key_Tab, 0xff09},     {Qt::Key_Backtab, 0xff09},  {Qt::Key_Return, 0xff0d},
        {Qt::Key_Enter, 0xff8d},     {Qt::Key_Escape, 0xff1b},  {Qt::Key_Delete, 0xffff},   {Qt::Key_Insert, 0xff63},
        {Qt::Key_Home, 0xff50},      {Qt::Key_End, 0xff57},     {Qt::Key_PageUp, 0xff55},   {Qt::Key_PageDown, 0xff56},
        {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},      {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},
        {Qt::Key_Shift, 0xffe1},     {Qt::Key_Control, 0xffe3}, {Qt::Key_Alt, 0xffe9},      {Qt::Key_Meta, 0xffeb},
        {Qt::Key_CapsLock, 0xffe5},
    };
    const int key = event.key();
    // The function keys are consecutive on both sides: F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0xffbe + uint32_t(key - Qt::Key_F1);
    for (const auto& [qtKey, keysym] : kSpecial)
        if (qtKey == key) return keysym;
    // Latin-1 keysyms equal their code points.
    const QString text = event.text();
    // The text carries the case, so "a" gives 0x61 and "A" gives 0x41; a euro sign, 0x20ac, is out
    // of range and gives 0.
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() <= 0xff) return text[0].unicode();
    return 0;
}
