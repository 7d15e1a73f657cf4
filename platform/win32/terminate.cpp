// What an exception that nobody catches does: end the program at once.
//
// This replaces the C++ runtime's default handler, which names the exception's type on the
// standard error stream and for that links in the runtime's whole symbol demangler (about a
// tenth of the executable). A Windows program without a console has no standard error stream
// to show it on, and the event loop catches every error the program raises.

#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
