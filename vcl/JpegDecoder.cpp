#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

#include "sysutils.h"

namespace {

constexpr int kPaletteColors = 236;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back
// into Decode, which then cleans up and reports the message code.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings and traces are not shown anywhere, so the library's message texts and their
// formatting are never needed: the error manager is filled in here, not by jpeg_std_error.
void CountWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
}
void DiscardMessage(j_common_ptr) {}
void FormatNothing(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void ResetErrors(j_common_ptr cinfo)
{
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// Returns 0, or libjpeg's message code after a failure. No C++ object lives in this frame,
// so the jump out of libjpeg skips no destructor; all state is in cinfo and *image.
int Decode(jpeg_decompress_struct* cinfo, ErrorManager* errors, const unsigned char* data,
           unsigned long size, bool palette, platform::Image* image)
{
    errors->base.error_exit = JumpOnError;
    errors->base.emit_message = CountWarning;
    errors->base.output_message = DiscardMessage;
    errors->base.format_message = FormatNothing;
    errors->base.reset_error_mgr = ResetErrors;
    cinfo->err = &errors->base;
    if (setjmp(errors->jump)) {
        const int code = errors->base.msg_code;
        jpeg_destroy_decompress(cinfo);
        return code;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);

    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->out_color_space = JCS_RGB;
    if (palette) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = kPaletteColors;
    }
    jpeg_start_decompress(cinfo);

    const std::size_t row_size =
        static_cast<std::size_t>(cinfo->output_width) * cinfo->output_components;
    image->width = static_cast<int>(cinfo->output_width);
    image->height = static_cast<int>(cinfo->output_height);
    image->pixels.resize(row_size * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = image->pixels.data() + row_size * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    if (palette) {
        image->palette.resize(cinfo->actual_number_of_colors);
        for (int i = 0; i < cinfo->actual_number_of_colors; ++i)
            image->palette[i] = {cinfo->colormap[0][i], cinfo->colormap[1][i], cinfo->colormap[2][i]};
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return 0;
}

}  // namespace

platform::Image DecodeJpeg(std::string_view data, bool palette)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    platform::Image image;
    int code;
    try {
        code = Decode(&cinfo, &errors, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<unsigned long>(data.size()), palette, &image);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);  // out of memory while holding the decoder
        throw;
    }
    if (code != 0)
        throw Exception("JPEG error #" + std::to_string(code));
    return image;
}
