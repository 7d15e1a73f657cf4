#pragma once
// The monitor extensions' part of the display's first flight. Private to platform/x11.

namespace platform::x11 {

// Asks whether the server has RandR and Xinerama, with the display's other first requests:
// primary_monitor() then needs one round trip of its own, whatever the server has.
void ask_for_monitor_extensions();

}  // namespace platform::x11
