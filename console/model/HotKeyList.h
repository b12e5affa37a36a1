#pragma once
// Terminal hotkeys as their windowing system stores them (X keycodes and modifier masks), named
// for display, and the fixed key sets the terminal wizard offers.
#include <string>
#include <vector>

// "" for a keycode outside 0-139 or one without a name.
std::string GetKeyName(int keycode);
// "" for a bit outside 0-7 or one without a name.
std::string GetModifierName(int bit);
// The lowest set modifier bit's name, "+" and the key's name; "" for an empty mask.
std::string FormatHotKey(int keycode, unsigned mask);

class CHotKeyData
{
public:
    explicit CHotKeyData(int keycode) : Name(GetKeyName(keycode)), Code(keycode) {}
    CHotKeyData(std::string name, int code) : Name(std::move(name)), Code(code) {}
    virtual ~CHotKeyData() = default;

    std::string Name;
    int Code = 0;
};

class CHotKeyList
{
public:
    virtual ~CHotKeyList() = default;

    void AddKey(int keycode) { Keys.emplace_back(keycode); }
    // Names compare exactly, case included; -1 when none matches.
    int FindCode(const std::string& name) const;
    std::string GetName(int keycode) const;
    void AddFunctionKeys();
    void AddDigitKeys();
    void AddNavigationKeys();
    void AddLetterKeys();

    std::vector<CHotKeyData> Keys;
};
