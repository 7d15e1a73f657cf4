// The keys of the error report, from the server's core keyboard mapping. The report's only keys
// are Enter, Space and Escape, which the core mapping gives as XKB would.

#include "x11.h"

namespace platform::x11 {

namespace {

std::vector<xcb_keysym_t> keysyms;
int keysyms_per_keycode = 0;
bool mapping_known = false;

void read_mapping()
{
    const xcb_setup_t* setup = connection().setup;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_get_keyboard_mapping(xcb(), setup->min_keycode, static_cast<std::uint8_t>(count));
    auto* mapping = reply(xcb_get_keyboard_mapping_reply(xcb(), cookie, &error), error);
    keysyms.clear();
    keysyms_per_keycode = 0;
    if (mapping) {
        const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(mapping);
        keysyms.assign(first, first + xcb_get_keyboard_mapping_keysyms_length(mapping));
        keysyms_per_keycode = mapping->keysyms_per_keycode;
    }
    std::free(mapping);
    mapping_known = true;
}

}  // namespace

xcb_keysym_t keysym_of(xcb_keycode_t key)
{
    if (!mapping_known)
        read_mapping();
    const int index = (key - connection().setup->min_keycode) * keysyms_per_keycode;
    if (keysyms_per_keycode == 0 || index < 0 || std::size_t(index) >= keysyms.size())
        return 0;
    return keysyms[std::size_t(index)];
}

void keyboard_mapping_changed() { mapping_known = false; }

}  // namespace platform::x11
