// The error report: a modal dialog of our own, transient for the program's window, with the
// caption, the stop icon, the message and an OK button. Enter, Space, Escape and the button
// dismiss it; meanwhile the program's other windows paint but take no input.

#include "x11.h"

#include <X11/Xft/Xft.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

// Fonts are opened with the first report, not at start-up: loading the font configuration
// takes long enough to keep the picture waiting.
XftFont* message_font()
{
    static XftFont* font = nullptr;
    if (!font) {
        int pixels = static_cast<int>(std::lround(12.0 * screen_dpi() / 96.0));
        std::string pattern = "DejaVu Sans,sans-serif:pixelsize=" + std::to_string(pixels);
        font = XftFontOpenName(display(), connection().screen, pattern.c_str());
    }
    return font;
}

// Xft wants UTF-8; a byte that does not form UTF-8 is taken as Latin-1.
std::string as_utf8(const char* text)
{
    std::string out;
    auto s = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n;) {
        unsigned char c = s[i];
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= n;
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (s[i + k] & 0xC0) == 0x80;
        if (valid && length > 1 && c < 0xC2)
            valid = false;  // overlong
        if (valid) {
            out.append(text + i, length);
            i += length;
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return out;
}

int text_width(XftFont* font, const std::string& text)
{
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display(), font, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &extents);
    return extents.xOff;
}

// The message broken into lines at its line breaks and, where a line is too wide, between words.
std::vector<std::string> wrap(XftFont* font, const std::string& text, int max_width)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        std::string line;
        std::size_t pos = 0;
        while (pos < paragraph.size()) {
            std::size_t space = paragraph.find(' ', pos);
            std::size_t word_end = space == std::string::npos ? paragraph.size() : space;
            std::string word = paragraph.substr(pos, word_end - pos);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && text_width(font, candidate) > max_width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = word_end + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The stop sign: a red disc with a white cross, smoothed by sampling each pixel 4 x 4 times.
// On a colormapped screen the shades are rounded to a few, as colour cells are scarce there.
std::vector<std::uint8_t> stop_icon(int size, Color background, bool few_shades)
{
    auto shade = [&](double sum) {
        long value = std::lround(sum / 16);
        return static_cast<std::uint8_t>(few_shades ? (value + 25) / 51 * 51 : value);
    };
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3);
    const double centre = size / 2.0, radius = size / 2.0 - 0.5;
    const double arm = radius * 0.42, half_stroke = size * 0.065;
    const Color rim{176, 22, 28}, disc{222, 44, 44}, cross{255, 255, 255};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    double px = x + (sx + 0.5) / 4 - centre, py = y + (sy + 0.5) / 4 - centre;
                    double distance = std::hypot(px, py);
                    Color c = background;
                    if (distance <= radius)
                        c = distance > radius - std::max(1.0, size / 32.0) ? rim : disc;
                    bool within = std::fabs(px) <= arm + half_stroke && std::fabs(py) <= arm + half_stroke;
                    double to_diagonal = std::fabs(px - py) / std::sqrt(2.0);
                    double to_antidiagonal = std::fabs(px + py) / std::sqrt(2.0);
                    bool on_cross = std::fabs(px) <= arm && std::fabs(py) <= arm &&
                                    (to_diagonal <= half_stroke || to_antidiagonal <= half_stroke);
                    if (within && on_cross)
                        c = cross;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            std::uint8_t* p = &rgb[3 * (std::size_t(y) * size + x)];
            p[0] = shade(r);
            p[1] = shade(g);
            p[2] = shade(b);
        }
    return rgb;
}

bool inside(const Rect& r, int x, int y)
{
    return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

const Color message_area{255, 255, 255};
const Color text_color{0, 0, 0};
const Color button_border{0, 120, 215};
const Color button_face_pressed{204, 228, 247};
const Color button_face{225, 225, 225};

class ErrorDialog {
public:
    ErrorDialog(const char* text, const char* caption);
    ~ErrorDialog();
    ErrorDialog(const ErrorDialog&) = delete;
    ErrorDialog& operator=(const ErrorDialog&) = delete;

    // Runs the dialog's own event loop until it is dismissed.
    void run();

private:
    void layout();
    void create(const char* caption);
    void paint();
    void handle(XEvent& e);

    std::string text_;
    XftFont* font_;
    double scale_;
    platform::Window* owner_ = nullptr;
    ColorCells cells_;
    ::Window id_ = 0;
    GC gc_ = nullptr;
    XftDraw* draw_ = nullptr;
    XftColor text_xft_{};
    bool text_color_allocated_ = false;
    std::vector<std::string> lines_;
    int width_ = 0, height_ = 0, line_height_ = 0, icon_size_ = 0;
    Rect icon_, text_area_, button_, button_strip_;
    bool pressed_ = false, done_ = false, focused_ = false;
    ::Window previous_focus_ = 0;
    int previous_revert_ = RevertToParent;
};

ErrorDialog::ErrorDialog(const char* text, const char* caption)
    : text_(as_utf8(text)), font_(message_font()), scale_(screen_dpi() / 96.0)
{
    // The splash: the latest of our windows that is on the screen.
    for (platform::Window* w : windows())
        if (w->mapped)
            owner_ = w;
    // The colormap of the window it belongs to, which is the one installed while it is up.
    cells_.colormap = owner_ ? owner_->cells.colormap : connection().default_colormap;
    XGetInputFocus(display(), &previous_focus_, &previous_revert_);
    layout();
    create(caption);
}

ErrorDialog::~ErrorDialog()
{
    Display* d = display();
    if (draw_)
        XftDrawDestroy(draw_);
    if (text_color_allocated_)
        XftColorFree(d, connection().visual, cells_.colormap, &text_xft_);
    if (gc_)
        XFreeGC(d, gc_);
    if (id_)
        XDestroyWindow(d, id_);
    release_cells(cells_);
    if (focused_)
        ignoring_errors([&] { XSetInputFocus(d, previous_focus_, previous_revert_, CurrentTime); });
    XFlush(d);
}

void ErrorDialog::layout()
{
    auto px = [&](double v) { return static_cast<int>(std::lround(v * scale_)); };
    const int margin = px(20), gap = px(12);
    icon_size_ = px(32);
    line_height_ = font_ ? font_->ascent + font_->descent : px(15);
    lines_ = font_ ? wrap(font_, text_, px(420)) : std::vector<std::string>{text_};
    int text_width_max = 0;
    for (const std::string& line : lines_)
        text_width_max = std::max(text_width_max, font_ ? text_width(font_, line) : 0);
    int text_height = line_height_ * static_cast<int>(lines_.size());
    int content_height = std::max(icon_size_, text_height);

    icon_ = Rect{margin, margin, icon_size_, icon_size_};
    int text_left = margin + icon_size_ + gap;
    text_area_ = Rect{text_left, margin + (content_height - text_height) / 2, text_width_max, text_height};

    const int button_w = px(88), button_h = px(26), strip_h = button_h + 2 * px(11);
    width_ = std::max({text_left + text_width_max + margin, button_w + 2 * margin, px(240)});
    int strip_top = margin + content_height + margin;
    height_ = strip_top + strip_h;
    button_strip_ = Rect{0, strip_top, width_, strip_h};
    button_ = Rect{width_ - px(12) - button_w, strip_top + px(11), button_w, button_h};
}

void ErrorDialog::create(const char* caption)
{
    Display* d = display();
    const Connection& c = connection();
    const Atoms& a = atoms();

    int x, y;
    if (owner_) {
        ::Window child;
        int ox = 0, oy = 0;
        XTranslateCoordinates(d, owner_->id, c.root, 0, 0, &ox, &oy, &child);
        x = ox + (owner_->width - width_) / 2;
        y = oy + (owner_->height - height_) / 2;
    } else {
        Rect m = primary_monitor();
        x = m.left + (m.width - width_) / 2;
        y = m.top + (m.height - height_) / 2;
    }
    x = std::clamp(x, 0, std::max(0, DisplayWidth(d, c.screen) - width_));
    y = std::clamp(y, 0, std::max(0, DisplayHeight(d, c.screen) - height_));

    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel_for(cells_, message_area);
    // A thin frame of its own, for the screens without a window manager to frame it.
    attributes.border_pixel = pixel_for(cells_, Color{128, 128, 128});
    attributes.colormap = cells_.colormap;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                            StructureNotifyMask;
    id_ = XCreateWindow(d, c.root, x, y, width_, height_, 1, c.depth, InputOutput, c.visual,
                        CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    XGCValues gc_values{};
    gc_values.graphics_exposures = False;
    gc_ = XCreateGC(d, id_, GCGraphicsExposures, &gc_values);

    set_top_level_properties(id_, caption, width_, height_);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width_;
    hints->height = hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(d, id_, hints);
    XFree(hints);
    set_window_manager_functions(id_, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, true);
    if (owner_)
        XSetTransientForHint(d, id_, owner_->id);
    Atom type = a.net_wm_window_type_dialog, state = a.net_wm_state_modal;
    XChangeProperty(d, id_, a.net_wm_window_type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    XChangeProperty(d, id_, a.net_wm_state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&state), 1);
    XChangeProperty(d, id_, a.message_box_text, a.utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));

    if (font_ && is_true_color()) {
        draw_ = XftDrawCreate(d, id_, c.visual, cells_.colormap);
        XRenderColor render{static_cast<unsigned short>(text_color.r * 257),
                            static_cast<unsigned short>(text_color.g * 257),
                            static_cast<unsigned short>(text_color.b * 257), 0xFFFF};
        text_color_allocated_ = XftColorAllocValue(d, c.visual, cells_.colormap, &render, &text_xft_);
    }
    XMapWindow(d, id_);
    XFlush(d);
}

// The dialog is composed in memory and put on the screen in one piece, so it does not flicker.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), rgb_(std::size_t(width) * height * 3) {}
    const std::uint8_t* data() const { return rgb_.data(); }

    void fill(const Rect& r, Color c)
    {
        for (int y = std::max(0, r.top); y < std::min(height_, r.top + r.height); ++y)
            for (int x = std::max(0, r.left); x < std::min(width_, r.left + r.width); ++x)
                set(x, y, c);
    }
    void copy(const std::vector<std::uint8_t>& rgb, const Rect& r)
    {
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const std::uint8_t* p = &rgb[3 * (std::size_t(y) * r.width + x)];
                set(r.left + x, r.top + y, Color{p[0], p[1], p[2]});
            }
    }
    // Mixes the colour in by the coverage, 0 to 255.
    void blend(int x, int y, Color c, unsigned coverage)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage == 0)
            return;
        std::uint8_t* p = &rgb_[3 * (std::size_t(y) * width_ + x)];
        auto mix = [&](std::uint8_t under, std::uint8_t over) {
            return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
    }

private:
    void set(int x, int y, Color c)
    {
        std::uint8_t* p = &rgb_[3 * (std::size_t(y) * width_ + x)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    int width_, height_;
    std::vector<std::uint8_t> rgb_;
};

// Sets a line of text into the canvas with the font's own glyph images: the server cannot
// blend smoothed glyphs on a colormapped screen. Coverage is reduced to a few steps there so
// that the text takes only a few of the scarce colour cells.
void set_text(Canvas& canvas, XftFont* font, const std::string& text, int x, int baseline, Color color)
{
    FT_Face face = XftLockFace(font);
    if (!face)
        return;
    auto bytes = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 ucs4;
        int used = FcUtf8ToUcs4(bytes, &ucs4, left);
        if (used <= 0)
            break;
        bytes += used;
        left -= used;
        if (FT_Load_Char(face, ucs4, FT_LOAD_RENDER))
            continue;
        FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const unsigned char* line = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
                unsigned coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                        ? ((line[column / 8] >> (7 - column % 8)) & 1) * 255
                                        : line[column];
                coverage = (coverage + 42) / 85 * 85;
                canvas.blend(x + glyph->bitmap_left + int(column), baseline - glyph->bitmap_top + int(row),
                             color, coverage);
            }
        x += static_cast<int>(glyph->advance.x >> 6);
    }
    XftUnlockFace(font);
}

void ErrorDialog::paint()
{
    Canvas canvas(width_, height_);
    canvas.fill(Rect{0, 0, width_, button_strip_.top}, message_area);
    canvas.fill(button_strip_, button_face_color());
    canvas.copy(stop_icon(icon_size_, message_area, !is_true_color()), icon_);
    int border = std::max(1, static_cast<int>(std::lround(scale_)));
    canvas.fill(button_, button_border);
    canvas.fill(Rect{button_.left + border, button_.top + border, button_.width - 2 * border,
                     button_.height - 2 * border},
                pressed_ ? button_face_pressed : button_face);

    struct Line {
        const std::string* text;
        int x, baseline;
    };
    std::vector<Line> lines;
    const std::string ok = "OK";
    if (font_) {
        int baseline = text_area_.top + font_->ascent;
        for (const std::string& line : lines_) {
            lines.push_back({&line, text_area_.left, baseline});
            baseline += line_height_;
        }
        lines.push_back({&ok, button_.left + (button_.width - text_width(font_, ok)) / 2,
                         button_.top + (button_.height - line_height_) / 2 + font_->ascent});
    }
    bool server_draws_text = is_true_color() && draw_ && text_color_allocated_;
    if (!server_draws_text && font_)
        for (const Line& line : lines)
            set_text(canvas, font_, *line.text, line.x, line.baseline, text_color);

    put_rgb(id_, gc_, cells_, canvas.data(), width_, height_, 0, 0);
    if (server_draws_text)
        for (const Line& line : lines)
            XftDrawStringUtf8(draw_, &text_xft_, font_, line.x, line.baseline,
                              reinterpret_cast<const FcChar8*>(line.text->data()),
                              static_cast<int>(line.text->size()));
}

void ErrorDialog::handle(XEvent& e)
{
    switch (e.type) {
    case Expose:
        if (e.xexpose.count == 0)
            paint();
        break;
    case MapNotify:
        // Keys must reach the dialog wherever the pointer is.
        ignoring_errors([&] { XSetInputFocus(display(), id_, RevertToParent, CurrentTime); });
        focused_ = true;
        break;
    case KeyPress: {
        KeySym key = XLookupKeysym(&e.xkey, 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape)
            done_ = true;
        break;
    }
    case ButtonPress:
        if (e.xbutton.button == Button1 && inside(button_, e.xbutton.x, e.xbutton.y)) {
            pressed_ = true;
            paint();
        }
        break;
    case ButtonRelease:
        if (e.xbutton.button == Button1 && pressed_) {
            pressed_ = false;
            if (inside(button_, e.xbutton.x, e.xbutton.y))
                done_ = true;
            else
                paint();
        }
        break;
    case ClientMessage:
        if (e.xclient.message_type == atoms().wm_protocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == atoms().wm_delete_window)
            done_ = true;
        break;
    default:
        break;
    }
}

void ErrorDialog::run()
{
    while (!done_) {
        XEvent e;
        XNextEvent(display(), &e);
        if (e.xany.window == id_)
            handle(e);
        else
            dispatch_during_modal_dialog(e);
    }
}

}  // namespace

}  // namespace platform::x11

namespace platform {

void show_error_box(const char* text, const char* caption)
{
    // A grab of ours would take the dialog's clicks away from it.
    if (capture_window())
        release_capture();
    x11::ErrorDialog dialog(text, caption);
    dialog.run();
}

}  // namespace platform
