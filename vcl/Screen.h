#pragma once
// What the program learns about the screen once, at start-up.

struct TScreen {
    int PixelsPerInch = 96;
    int BitsPerPixel = 24;
};

extern TScreen* Screen;
