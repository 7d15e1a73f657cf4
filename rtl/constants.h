#pragma once
// Values that mean the same in every layer and on every system.

// The program's exit statuses. A caller that sees kExitLaunched knows a command was handed to
// the system; no other way out of the program may end with it.
constexpr int kExitClosed = 0;     // the window was closed, nothing was started
constexpr int kExitLaunched = 1;   // the first line of the launch file was started (or tried)
constexpr int kExitFailed = 2;     // no display, a broken window description, or the display lost

// Windows show states (the values of SW_SHOWNORMAL and friends, spelled so that they never
// meet the macros of the system's own headers).
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;
constexpr int kShowNoActivate = 4;   // last size and place, not activated: how a command is started
constexpr int kShowMinNoActive = 7;
