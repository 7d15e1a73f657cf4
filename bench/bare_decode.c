/* The bare programs' decode: the JPEG file as RGB rows with the launcher's settings of libjpeg
 * (float IDCT, fancy upsampling). */

#include "bare_decode.h"

#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

unsigned char* bare_decode(const char* path, int* width, int* height)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr); /* the default error exit ends the program */
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    *width = (int)cinfo.output_width;
    *height = (int)cinfo.output_height;
    size_t stride = (size_t)*width * 3;
    unsigned char* rgb = malloc(stride * (size_t)*height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    fclose(file);
    return rgb;
}
