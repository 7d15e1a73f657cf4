/* The floor for the start-up benchmark through libxcb: bare_splash's work (decode the JPEG with
 * libjpeg's settings of the launcher, a window of its size in the middle of the screen, the
 * picture put on Expose, the end on a left-button release) with no wait for the server before
 * the map but the connection's set-up.
 *
 *   bare_xcb picture.jpg
 */

#include <stdio.h>
#include <stdlib.h>

#include <xcb/xcb.h>

#include "bare_decode.h"

int main(int argc, char** argv)
{
    int width, height;
    unsigned char* rgb = argc == 2 ? bare_decode(argv[1], &width, &height) : NULL;
    if (!rgb) {
        fprintf(stderr, "usage: bare_xcb picture.jpg\n");
        return 2;
    }
    int screen_number;
    xcb_connection_t* c = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i)
        xcb_screen_next(&roots);
    xcb_screen_t* screen = roots.data;

    /* 32 bits per pixel, the server's order being this machine's (the benchmark's Xvfb). */
    uint32_t* pixels = malloc((size_t)width * height * 4);
    for (int i = 0; i < width * height; ++i)
        pixels[i] = (uint32_t)rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];

    xcb_window_t window = xcb_generate_id(c);
    uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_RELEASE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, (screen->width_in_pixels - width) / 2,
                      (screen->height_in_pixels - height) / 2, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, NULL);
    xcb_map_window(c, window);
    xcb_flush(c);
    for (;;) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event)
            return 2;
        int type = event->response_type & 0x7F;
        if (type == XCB_EXPOSE && ((xcb_expose_event_t*)event)->count == 0) {
            /* In bands of 64 KiB: one request stays below the core protocol's longest. */
            int rows = 65536 / (4 * width);
            for (int top = 0; top < height; top += rows) {
                int band = height - top < rows ? height - top : rows;
                xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, band, 0, top, 0, screen->root_depth,
                              (uint32_t)width * band * 4, (const uint8_t*)(pixels + (size_t)top * width));
            }
            xcb_flush(c);
        } else if (type == XCB_BUTTON_RELEASE && ((xcb_button_release_event_t*)event)->detail == 1) {
            return 0;
        }
        free(event);
    }
}
