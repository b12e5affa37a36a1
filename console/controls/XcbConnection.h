#pragma once
// The console's own connection to the X display of $DISPLAY, for the windows another program
// (the remote-desktop client) creates inside a console window: it learns of their creation,
// sizes them and sends them key events.
#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

class CXcbConnection
{
public:
    CXcbConnection();
    ~CXcbConnection();
    CXcbConnection(const CXcbConnection&) = delete;
    CXcbConnection& operator=(const CXcbConnection&) = delete;

    // False without a reachable display.
    bool IsOpen() const { return m_connection != nullptr; }
    int FileDescriptor() const;
    // Reports the windows created directly under the window from now on.
    void WatchChildren(uint32_t window);
    // The windows created under or moved into watched windows since the last call, in order.
    std::vector<uint32_t> TakeNewChildren();
    void Resize(uint32_t window, int width, int height);
    // A key press or release of the keysym sent to the window, carrying the modifiers this
    // connection holds down; false when the display has no key for it.
    bool SendKey(uint32_t window, uint32_t keysym, bool press);

private:
    struct Disconnect
    {
        void operator()(xcb_connection_t* connection) const;
    };
    struct FreeSymbols
    {
        void operator()(_XCBKeySymbols* symbols) const;
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    std::unique_ptr<_XCBKeySymbols, FreeSymbols> m_symbols;
    uint16_t m_modifiers = 0;
};
