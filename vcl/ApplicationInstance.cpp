// The one application object. It lives apart from the start-up and shutdown code, so that
// forms can be built and driven without them (the unit tests do).
#include "Forms.h"

namespace {
TApplication the_application;
}

TApplication* Application = &the_application;
