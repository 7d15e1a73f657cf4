#include "Screen.h"

namespace {
TScreen the_screen;
}

TScreen* Screen = &the_screen;
