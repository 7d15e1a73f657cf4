// The error report's fonts. Xft, fontconfig and FreeType are loaded with the first report and not
// linked: most runs show no report, and mapping the font stack would keep the picture waiting at
// every start. Where they cannot be loaded or give no font, the server's "fixed" sets the text.

#include "text.h"
#include "x11.h"

#include <X11/Xft/Xft.h>
#include <dlfcn.h>

#include <algorithm>
#include <memory>

namespace platform::x11 {

namespace {

unsigned quantised(unsigned coverage, bool few_levels)
{
    return few_levels ? (coverage + 42) / 85 * 85 : coverage;
}

// The few entry points of Xft and FreeType the report uses, from the libraries loaded at run time.
struct XftLibrary {
    XftFont* (*font_open_name)(Display*, int, const char*) = nullptr;
    void (*font_close)(Display*, XftFont*) = nullptr;
    FT_Face (*lock_face)(XftFont*) = nullptr;
    void (*unlock_face)(XftFont*) = nullptr;
    FT_Error (*load_char)(FT_Face, FT_ULong, FT_Int32) = nullptr;

    // Null when the library or one of its entry points cannot be had. Never unloaded:
    // fontconfig keeps state that outlives any font.
    static const XftLibrary* load()
    {
        static const std::unique_ptr<XftLibrary> loaded = [] {
            // The soname of Xft 2, which every current system has.
            void* handle = dlopen("libXft.so.2", RTLD_LAZY | RTLD_LOCAL);
            if (!handle)
                return std::unique_ptr<XftLibrary>();
            auto library = std::make_unique<XftLibrary>();
            // FreeType's own symbol is found through Xft's handle, which covers its dependencies.
            bool complete = find(handle, "XftFontOpenName", library->font_open_name) &&
                            find(handle, "XftFontClose", library->font_close) &&
                            find(handle, "XftLockFace", library->lock_face) &&
                            find(handle, "XftUnlockFace", library->unlock_face) &&
                            find(handle, "FT_Load_Char", library->load_char);
            return complete ? std::move(library) : std::unique_ptr<XftLibrary>();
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

// A scalable font through Xft; its glyphs are rendered by FreeType and blended on the client.
class XftTextFont : public Font {
public:
    XftTextFont(const XftLibrary& library, XftFont* font) : library_(library), font_(font)
    {
        ascent_ = font->ascent;
        descent_ = font->descent;
    }
    ~XftTextFont() override { library_.font_close(display(), font_); }

    // Whether its face can be opened: the font file needs a descriptor.
    bool usable()
    {
        FT_Face face = library_.lock_face(font_);
        if (face)
            library_.unlock_face(font_);
        return face != nullptr;
    }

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
        FT_Face face = library_.lock_face(font_);
        if (!face)
            return;
        for (char32_t c : text)
            if (library_.load_char(face, c, flags) == 0)
                use(face->glyph);
        library_.unlock_face(font_);
    }

    const XftLibrary& library_;
    XftFont* font_;
};

// A font of the X server's: measured from its metrics, set by the server into a bitmap of one
// bit per pixel and read back, one round trip a line.
class CoreTextFont : public Font {
public:
    explicit CoreTextFont(XFontStruct* font) : font_(font)
    {
        ascent_ = font->ascent;
        descent_ = font->descent;
    }
    ~CoreTextFont() override { XFreeFont(display(), font_); }

    int width(std::u32string_view text) override
    {
        std::vector<XChar2b> chars = characters(text);
        return XTextWidth16(font_, chars.data(), static_cast<int>(chars.size()));
    }

    void draw(Canvas& canvas, std::u32string_view text, int x, int baseline, Color color, bool) override
    {
        std::vector<XChar2b> chars = characters(text);
        if (chars.empty())
            return;
        Display* d = display();
        const int left = std::max(0, -font_->min_bounds.lbearing);
        const int w = left + XTextWidth16(font_, chars.data(), static_cast<int>(chars.size())) +
                      std::max(0, font_->max_bounds.rbearing - font_->max_bounds.width);
        const int h = line_height();
        if (w <= 0 || h <= 0)
            return;
        Pixmap bits = XCreatePixmap(d, connection().root, w, h, 1);
        XGCValues values{};
        values.foreground = 0;
        values.font = font_->fid;
        values.graphics_exposures = False;
        GC gc = XCreateGC(d, bits, GCForeground | GCFont | GCGraphicsExposures, &values);
        XFillRectangle(d, bits, gc, 0, 0, w, h);
        XSetForeground(d, gc, 1);
        XDrawString16(d, bits, gc, left, font_->ascent, chars.data(), static_cast<int>(chars.size()));
        if (XImage* image = XGetImage(d, bits, 0, 0, w, h, 1, XYPixmap)) {
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column)
                    if (XGetPixel(image, column, row))
                        canvas.blend(x - left + column, baseline - font_->ascent + row, color, 255);
            XDestroyImage(image);
        }
        XFreeGC(d, gc);
        XFreePixmap(d, bits);
    }

private:
    // The text in the font's indexing: two bytes for a font of more than 256 characters
    // (ISO 10646), one byte (the second of the pair) for an 8-bit font (ISO 8859-1).
    std::vector<XChar2b> characters(std::u32string_view text) const
    {
        const bool matrix = font_->min_byte1 != 0 || font_->max_byte1 != 0;
        const char32_t limit = matrix ? 0xFFFF : 0xFF;
        std::vector<XChar2b> chars;
        for (char32_t c : text) {
            if (c > limit)
                c = U'?';
            chars.push_back(XChar2b{static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)});
        }
        return chars;
    }

    XFontStruct* font_;
};

std::unique_ptr<Font> open_xft_font(int pixel_size)
{
    const XftLibrary* library = XftLibrary::load();
    if (!library)
        return nullptr;
    std::string pattern = "DejaVu Sans,sans-serif:pixelsize=" + std::to_string(pixel_size);
    XftFont* font = library->font_open_name(display(), connection().screen, pattern.c_str());
    if (!font)
        return nullptr;
    auto text_font = std::make_unique<XftTextFont>(*library, font);
    if (!text_font->usable())
        return nullptr;
    return text_font;
}

std::unique_ptr<Font> open_core_font()
{
    // The Unicode cut of the server's fixed font first, for more than Latin-1.
    for (const char* name : {"-misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-iso10646-1", "fixed"})
        if (XFontStruct* font = XLoadQueryFont(display(), name))
            return std::make_unique<CoreTextFont>(font);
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
        current_font = open_xft_font(pixel_size);
    if (!current_font)
        current_font = open_core_font();
    if (!current_font)
        current_font = std::make_unique<NoFont>();
    return *current_font;
}

void close_fonts() { current_font.reset(); }

}  // namespace platform::x11
