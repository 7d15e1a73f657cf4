/* The floor for the start-up benchmark: the least a program can do to show the splash picture.
 * Decodes a JPEG file with libjpeg (the launcher's settings: float IDCT, fancy upsampling),
 * opens a window of its size in the middle of the screen, puts the picture on Expose and ends
 * on a left-button release.
 *
 *   bare_splash picture.jpg
 */

#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bare_decode.h"

int main(int argc, char** argv)
{
    int width, height;
    unsigned char* rgb = argc == 2 ? bare_decode(argv[1], &width, &height) : NULL;
    if (!rgb) {
        fprintf(stderr, "usage: bare_splash picture.jpg\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    int screen = DefaultScreen(d);
    Visual* visual = DefaultVisual(d, screen);
    XImage* image = XCreateImage(d, visual, DefaultDepth(d, screen), ZPixmap, 0, NULL, width, height,
                                 32, 0);
    image->data = malloc((size_t)image->bytes_per_line * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb + 3 * ((size_t)y * width + x);
            XPutPixel(image, x, y, (unsigned long)p[0] << 16 | p[1] << 8 | p[2]);
        }

    XSetWindowAttributes attributes;
    attributes.event_mask = ExposureMask | ButtonReleaseMask;
    Window window = XCreateWindow(d, RootWindow(d, screen), (DisplayWidth(d, screen) - width) / 2,
                                  (DisplayHeight(d, screen) - height) / 2, width, height, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    GC gc = XCreateGC(d, window, 0, NULL);
    XMapWindow(d, window);
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == Expose && event.xexpose.count == 0)
            XPutImage(d, window, gc, image, 0, 0, 0, 0, width, height);
        else if (event.type == ButtonRelease && event.xbutton.button == Button1)
            return 0;
    }
}
