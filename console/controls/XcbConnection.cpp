/*
 * Wraps one xcb connection that may be absent: without a display the constructor leaves it null
 * and the methods do nothing or report failure. WatchChildren asks the server for events, which
 * queue up until TakeNewChildren drains them; FileDescriptor lets an event loop wait for them.
 * Requests are flushed at once, since xcb otherwise keeps them in its output buffer. SendKey keeps
 * m_modifiers up to date from one call to the next.
 */
#include "XcbConnection.h"

#include "Keysyms.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>

void CXcbConnection::Disconnect::operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
void CXcbConnection::FreeSymbols::operator()(_XCBKeySymbols* symbols) const { xcb_key_symbols_free(symbols); }

CXcbConnection::CXcbConnection()
{
    if (!std::getenv("DISPLAY")) return;
    m_connection.reset(xcb_connect(nullptr, nullptr));
    // xcb_connect returns an object even when it fails, so the error must be asked for, and the
    // failed connection still has to go through xcb_disconnect, which reset does.
    if (xcb_connection_has_error(m_connection.get())) {
        m_connection.reset();
        return;
    }
    m_symbols.reset(xcb_key_symbols_alloc(m_connection.get()));
}

// Members are destroyed in reverse order of declaration, so the key symbols are freed while their
// connection still exists.
CXcbConnection::~CXcbConnection() = default;

int CXcbConnection::FileDescriptor() const { return m_connection ? xcb_get_file_descriptor(m_connection.get()) : -1; }

void CXcbConnection::WatchChildren(uint32_t window)
{
    if (!m_connection) return;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection.get(), window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection.get());
}

std::vector<uint32_t> CXcbConnection::TakeNewChildren()
{
    std::vector<uint32_t> created;
    if (!m_connection) return created;
    // Polling does not block; the loop ends when no event is waiting. Events of other types are
    // dropped.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        // A window may be created elsewhere and then moved in.
        const int type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY)
            created.push_back(reinterpret_cast<xcb_create_notify_event_t*>(event)->window);
        else if (type == XCB_REPARENT_NOTIFY)
            if (const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event); moved->parent == moved->event)
                created.push_back(moved->window);
        std::free(event);
    }
    return created;
}

void CXcbConnection::Resize(uint32_t window, int width, int height)
{
    // X refuses a width or height of 0, and a negative one would turn into a huge unsigned number.
    if (!m_connection || width <= 0 || height <= 0) return;
    // The values must follow the order of the mask bits, width before height.
    const uint32_t size[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(m_connection.get(), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(m_connection.get());
}

namespace {

// The modifier mask of a modifier key's keysym, else 0.
uint16_t ModifierOf(uint32_t keysym)
{
    switch (keysym) {
    case XK_Shift_L: case XK_Shift_R: return XCB_MOD_MASK_SHIFT;
    case XK_Control_L: case XK_Control_R: return XCB_MOD_MASK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: return XCB_MOD_MASK_1;
    default: return 0;
    }
}

}  // namespace

bool CXcbConnection::SendKey(uint32_t window, uint32_t keysym, bool press)
{
    if (!m_connection || !m_symbols) return false;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols.get(), keysym);
    if (!codes) return false;
    // Several keys may carry the keysym; the first one is used. The array belongs to the caller
    // and is freed here.
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    if (code == XCB_NO_SYMBOL) return false;
    const xcb_setup_t* setup = xcb_get_setup(m_connection.get());
    xcb_key_press_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.detail = code;
    event.time = XCB_CURRENT_TIME;
    event.root = xcb_setup_roots_iterator(setup).data->root;
    event.event = window;
    event.child = XCB_NONE;
    // X reports the state before the event. Pressing Shift carries no Shift bit, a letter pressed
    // next carries it, and so does the release of Shift, so m_modifiers is updated after sending.
    event.state = m_modifiers;
    event.same_screen = 1;
    // xcb_send_event copies exactly 32 bytes.
    char bytes[32] = {};
    std::memcpy(bytes, &event, sizeof event);
    xcb_send_event(m_connection.get(), 0, window, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, bytes);
    xcb_flush(m_connection.get());
    if (press)
        m_modifiers |= ModifierOf(keysym);
    else
        m_modifiers &= uint16_t(~ModifierOf(keysym));
    return true;
}
