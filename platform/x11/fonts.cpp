// The error report's fonts. fontconfig and FreeType are loaded with the first report and not
// linked: most runs show no report, and mapping the font stack would keep the picture waiting at
// every start. The font is the one fontconfig matches for the desktop's sans-serif, its glyphs
// rendered by FreeType and blended into the report's picture on the client, so no library of
// Xlib's is needed for it. Where the libraries cannot be loaded or give no font, the server's
// "fixed" sets the text.

#include "text.h"
#include "x11.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform::x11 {

namespace {

unsigned quantised(unsigned coverage, bool few_levels)
{
    return few_levels ? (coverage + 42) / 85 * 85 : coverage;
}

// The few entry points of fontconfig and FreeType the report uses, from the libraries loaded
// at run time.
struct FontLibraries {
    FcPattern* (*name_parse)(const FcChar8*) = nullptr;
    FcBool (*config_substitute)(FcConfig*, FcPattern*, FcMatchKind) = nullptr;
    void (*default_substitute)(FcPattern*) = nullptr;
    FcPattern* (*font_match)(FcConfig*, FcPattern*, FcResult*) = nullptr;
    FcResult (*get_string)(const FcPattern*, const char*, int, FcChar8**) = nullptr;
    FcResult (*get_integer)(const FcPattern*, const char*, int, int*) = nullptr;
    FcResult (*get_double)(const FcPattern*, const char*, int, double*) = nullptr;
    void (*pattern_destroy)(FcPattern*) = nullptr;
    FT_Error (*init_freetype)(FT_Library*) = nullptr;
    FT_Error (*new_face)(FT_Library, const char*, FT_Long, FT_Face*) = nullptr;
    FT_Error (*set_char_size)(FT_Face, FT_F26Dot6, FT_F26Dot6, FT_UInt, FT_UInt) = nullptr;
    FT_Error (*load_char)(FT_Face, FT_ULong, FT_Int32) = nullptr;
    FT_Error (*done_face)(FT_Face) = nullptr;
    FT_Library freetype = nullptr;

    // Null when a library or one of its entry points cannot be had. Never unloaded:
    // fontconfig keeps state that outlives any font.
    static const FontLibraries* load()
    {
        static const std::unique_ptr<FontLibraries> loaded = [] {
            // The sonames of fontconfig 2 and FreeType 2, which every current system has.
            void* fontconfig = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
            void* freetype = fontconfig ? dlopen("libfreetype.so.6", RTLD_LAZY | RTLD_LOCAL) : nullptr;
            if (!freetype)
                return std::unique_ptr<FontLibraries>();
            auto l = std::make_unique<FontLibraries>();
            bool complete = find(fontconfig, "FcNameParse", l->name_parse) &&
                            find(fontconfig, "FcConfigSubstitute", l->config_substitute) &&
                            find(fontconfig, "FcDefaultSubstitute", l->default_substitute) &&
                            find(fontconfig, "FcFontMatch", l->font_match) &&
                            find(fontconfig, "FcPatternGetString", l->get_string) &&
                            find(fontconfig, "FcPatternGetInteger", l->get_integer) &&
                            find(fontconfig, "FcPatternGetDouble", l->get_double) &&
                            find(fontconfig, "FcPatternDestroy", l->pattern_destroy) &&
                            find(freetype, "FT_Init_FreeType", l->init_freetype) &&
                            find(freetype, "FT_New_Face", l->new_face) &&
                            find(freetype, "FT_Set_Char_Size", l->set_char_size) &&
                            find(freetype, "FT_Load_Char", l->load_char) &&
                            find(freetype, "FT_Done_Face", l->done_face);
            if (!complete || l->init_freetype(&l->freetype) != 0)
                return std::unique_ptr<FontLibraries>();
            return l;
        }();
        return loaded.get();
    }

private:
    template <typename F>
    static bool find(void* handle, const char* name, F& function)
    {
        function = reinterpret_cast<F>(dlsym(handle, name));
        return function != nullptr;
    }
};

// A scalable font that fontconfig matched; its glyphs are rendered by FreeType and blended on
// the client. Set up as Xft sets up a face: the matched pixel size as the character size, the
// ascent and descent the size's own, in whole pixels.
class FreeTypeTextFont : public Font {
public:
    FreeTypeTextFont(const FontLibraries& libraries, FT_Face face) : libraries_(libraries), face_(face)
    {
        ascent_ = static_cast<int>(face->size->metrics.ascender >> 6);
        descent_ = static_cast<int>(-(face->size->metrics.descender >> 6));
    }
    ~FreeTypeTextFont() override { libraries_.done_face(face_); }

    int width(std::u32string_view text) override
    {
        int x = 0;
        glyphs(text, FT_LOAD_DEFAULT, [&](FT_GlyphSlot glyph) { x += advance(glyph); });
        return x;
    }

    void draw(Canvas& canvas, std::u32string_view text, int x, int baseline, Color color,
              bool few_levels) override
    {
        glyphs(text, FT_LOAD_RENDER, [&](FT_GlyphSlot glyph) {
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const unsigned char* line = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    unsigned coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                            ? ((line[column / 8] >> (7 - column % 8)) & 1) * 255
                                            : line[column];
                    canvas.blend(x + glyph->bitmap_left + int(column), baseline - glyph->bitmap_top + int(row),
                                 color, quantised(coverage, few_levels));
                }
            }
            x += advance(glyph);
        });
    }

private:
    static int advance(FT_GlyphSlot glyph) { return static_cast<int>((glyph->advance.x + 32) >> 6); }

    template <typename Use>
    void glyphs(std::u32string_view text, FT_Int32 flags, Use use)
    {
        for (char32_t c : text)
            if (libraries_.load_char(face_, c, flags) == 0)
                use(face_->glyph);
    }

    const FontLibraries& libraries_;
    FT_Face face_;
};

// A font of the X server's: measured from its metrics, set by the server into a bitmap of one
// bit per pixel and read back, one round trip a line.
class CoreTextFont : public Font {
public:
    CoreTextFont(xcb_font_t font, xcb_query_font_reply_t* info) : font_(font), info_(info)
    {
        ascent_ = info->font_ascent;
        descent_ = info->font_descent;
    }
    ~CoreTextFont() override
    {
        xcb_close_font(xcb(), font_);
        std::free(info_);
    }

    int width(std::u32string_view text) override
    {
        int width = 0;
        for (xcb_char2b_t c : characters(text))
            width += metrics(c).character_width;
        return width;
    }

    void draw(Canvas& canvas, std::u32string_view text, int x, int baseline, Color color, bool) override
    {
        std::vector<xcb_char2b_t> chars = characters(text);
        if (chars.empty())
            return;
        xcb_connection_t* c = xcb();
        const int left = std::max(0, -info_->min_bounds.left_side_bearing);
        const int w = left + width(text) +
                      std::max(0, info_->max_bounds.right_side_bearing - info_->max_bounds.character_width);
        const int h = line_height();
        if (w <= 0 || h <= 0)
            return;
        xcb_pixmap_t bits = xcb_generate_id(c);
        xcb_create_pixmap(c, 1, bits, connection().root, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        xcb_gcontext_t gc = xcb_generate_id(c);
        const std::uint32_t values[] = {0, font_, 0};  // foreground, font, graphics exposures
        xcb_create_gc(c, gc, bits, XCB_GC_FOREGROUND | XCB_GC_FONT | XCB_GC_GRAPHICS_EXPOSURES, values);
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
        xcb_poly_fill_rectangle(c, bits, gc, 1, &all);
        const std::uint32_t one = 1;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &one);
        // Text items of at most 254 characters: a count, a horizontal delta, the characters.
        std::vector<std::uint8_t> items;
        for (std::size_t at = 0; at < chars.size(); at += 254) {
            const std::size_t count = std::min<std::size_t>(254, chars.size() - at);
            items.push_back(static_cast<std::uint8_t>(count));
            items.push_back(0);
            for (std::size_t i = at; i < at + count; ++i) {
                items.push_back(chars[i].byte1);
                items.push_back(chars[i].byte2);
            }
        }
        xcb_poly_text_16(c, bits, gc, static_cast<std::int16_t>(left), static_cast<std::int16_t>(info_->font_ascent),
                         static_cast<std::uint32_t>(items.size()), items.data());
        xcb_generic_error_t* error = nullptr;
        auto* image = reply(xcb_get_image_reply(c,
                                                xcb_get_image(c, XCB_IMAGE_FORMAT_XY_PIXMAP, bits, 0, 0,
                                                              static_cast<std::uint16_t>(w),
                                                              static_cast<std::uint16_t>(h), 1),
                                                &error),
                            error);
        if (image) {
            const xcb_setup_t* setup = connection().setup;
            const int pad = setup->bitmap_format_scanline_pad;
            const std::size_t stride = std::size_t((w + pad - 1) / pad * pad / 8);
            const std::uint8_t* data = xcb_get_image_data(image);
            const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(image));
            const bool lsb_first = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column) {
                    const std::size_t at = stride * row + column / 8;
                    if (at >= length)
                        continue;
                    const int bit = lsb_first ? column % 8 : 7 - column % 8;
                    if ((data[at] >> bit) & 1)
                        canvas.blend(x - left + column, baseline - info_->font_ascent + row, color, 255);
                }
            std::free(image);
        }
        xcb_free_gc(c, gc);
        xcb_free_pixmap(c, bits);
    }

private:
    bool matrix() const { return info_->min_byte1 != 0 || info_->max_byte1 != 0; }

    // The text in the font's indexing: two bytes for a font of more than 256 characters
    // (ISO 10646), one byte (the second of the pair) for an 8-bit font (ISO 8859-1).
    std::vector<xcb_char2b_t> characters(std::u32string_view text) const
    {
        const char32_t limit = matrix() ? 0xFFFF : 0xFF;
        std::vector<xcb_char2b_t> chars;
        for (char32_t c : text) {
            if (c > limit)
                c = U'?';
            chars.push_back(xcb_char2b_t{static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c & 0xFF)});
        }
        return chars;
    }

    // The character's metrics, as Xlib's XTextWidth16 takes them: those of the font's default
    // character for one the font lacks, none where it lacks that too.
    xcb_charinfo_t metrics(xcb_char2b_t c) const
    {
        const int count = xcb_query_font_char_infos_length(info_);
        if (count == 0)
            return info_->max_bounds;
        auto find = [&](unsigned byte1, unsigned byte2) -> const xcb_charinfo_t* {
            const unsigned columns = info_->max_char_or_byte2 - info_->min_char_or_byte2 + 1u;
            if (byte2 < info_->min_char_or_byte2 || byte2 > info_->max_char_or_byte2)
                return nullptr;
            unsigned index;
            if (matrix()) {
                if (byte1 < info_->min_byte1 || byte1 > info_->max_byte1)
                    return nullptr;
                index = (byte1 - info_->min_byte1) * columns + (byte2 - info_->min_char_or_byte2);
            } else {
                if (byte1 != 0)
                    return nullptr;
                index = byte2 - info_->min_char_or_byte2;
            }
            if (index >= unsigned(count))
                return nullptr;
            const xcb_charinfo_t* info = xcb_query_font_char_infos(info_) + index;
            const bool exists = info->character_width || info->ascent || info->descent ||
                                info->left_side_bearing || info->right_side_bearing;
            return exists ? info : nullptr;
        };
        const xcb_charinfo_t* info = find(c.byte1, c.byte2);
        if (!info)
            info = find(info_->default_char >> 8, info_->default_char & 0xFF);
        return info ? *info : xcb_charinfo_t{};
    }

    xcb_font_t font_;
    xcb_query_font_reply_t* info_;
};

std::unique_ptr<Font> open_scalable_font(int pixel_size)
{
    const FontLibraries* l = FontLibraries::load();
    if (!l)
        return nullptr;
    std::string name = "DejaVu Sans,sans-serif:pixelsize=" + std::to_string(pixel_size);
    FcPattern* pattern = l->name_parse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern)
        return nullptr;
    l->config_substitute(nullptr, pattern, FcMatchPattern);
    l->default_substitute(pattern);
    FcResult result;
    FcPattern* match = l->font_match(nullptr, pattern, &result);
    l->pattern_destroy(pattern);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    double size = pixel_size;
    FT_Face face = nullptr;
    if (l->get_string(match, FC_FILE, 0, &file) == FcResultMatch) {
        l->get_integer(match, FC_INDEX, 0, &index);
        l->get_double(match, FC_PIXEL_SIZE, 0, &size);
        // Opening the font file needs a descriptor.
        if (l->new_face(l->freetype, reinterpret_cast<const char*>(file), index, &face) != 0)
            face = nullptr;
    }
    l->pattern_destroy(match);
    if (!face)
        return nullptr;
    const auto size_26_6 = static_cast<FT_F26Dot6>(size * 64.0);
    if (l->set_char_size(face, size_26_6, size_26_6, 0, 0) != 0) {
        l->done_face(face);
        return nullptr;
    }
    return std::make_unique<FreeTypeTextFont>(*l, face);
}

std::unique_ptr<Font> open_core_font()
{
    xcb_connection_t* c = xcb();
    // The Unicode cut of the server's fixed font first, for more than Latin-1.
    for (const char* name : {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"}) {
        xcb_font_t font = xcb_generate_id(c);
        xcb_void_cookie_t opened =
            xcb_open_font_checked(c, font, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_generic_error_t* error = nullptr;
        // A font that is not there answers both requests with an error: the next name is tried.
        auto* info = xcb_query_font_reply(c, xcb_query_font(c, font), &error);
        std::free(error);
        std::free(xcb_request_check(c, opened));
        if (info)
            return std::make_unique<CoreTextFont>(font, info);
        check_connection();
    }
    return nullptr;
}

// A last resort that draws nothing, should the server have no "fixed" either.
class NoFont : public Font {
public:
    NoFont() { ascent_ = 11, descent_ = 2; }
    int width(std::u32string_view) override { return 0; }
    void draw(Canvas&, std::u32string_view, int, int, Color, bool) override {}
};

std::unique_ptr<Font> current_font;

}  // namespace

Font& message_font(int pixel_size)
{
    if (!current_font)
        current_font = open_scalable_font(pixel_size);
    if (!current_font)
        current_font = open_core_font();
    if (!current_font)
        current_font = std::make_unique<NoFont>();
    return *current_font;
}

void close_fonts() { current_font.reset(); }

}  // namespace platform::x11
