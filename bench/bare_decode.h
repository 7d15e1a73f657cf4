/* The bare programs' decode of the splash picture (bare_decode.c). */
#pragma once

/* The picture's RGB pixels, rows top down, malloc'd; NULL when the file cannot be opened. */
unsigned char* bare_decode(const char* path, int* width, int* height);
