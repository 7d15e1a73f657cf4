#pragma once
// The error report's text: its bytes made UTF-8, broken into lines, and set into a canvas in a
// font. Text is always set on the client, whatever the screen, so it looks the same on a
// colormapped screen as on a TrueColor one and with either kind of font. Private to platform/x11.

#include "canvas.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::x11 {

// The text as UTF-8: a byte that does not form UTF-8 with its neighbours is taken as Latin-1.
std::string as_utf8(std::string_view text);
// The code points of UTF-8 text, as as_utf8() leaves it.
std::u32string code_points(std::string_view utf8);
// The UTF-8 text as an ICCCM STRING (printable Latin-1, tab and newline), when it can be one.
bool to_icccm_string(std::string_view utf8, std::string& latin1);

// A font the text is measured and set in, on the client.
class Font {
public:
    virtual ~Font() = default;
    int ascent() const { return ascent_; }
    int descent() const { return descent_; }
    int line_height() const { return ascent_ + descent_; }
    // The pen's advance over the text.
    virtual int width(std::u32string_view text) = 0;
    // Blends the text into the canvas, the pen starting at x on the baseline. With few_levels
    // the coverage takes a few steps only, for screens where colour cells are scarce.
    virtual void draw(Canvas& canvas, std::u32string_view text, int x, int baseline, Color color,
                      bool few_levels) = 0;

protected:
    int ascent_ = 0, descent_ = 0;
};

// The text broken into lines at its line breaks (LF, CR LF) and, where a line is wider than
// max_width, between words. A word wider than that stands on a line of its own.
std::vector<std::u32string> wrap(Font& font, std::u32string_view text, int max_width);

// The report's font at about the pixel size: the desktop's sans-serif as fontconfig matches it,
// set by FreeType; their libraries are loaded at the first call and not before (start-up draws
// no text). Where they give no font (the libraries or the font configuration missing, no
// descriptor left to open them with) it is the X server's own "fixed", which needs nothing on
// the client.
Font& message_font(int pixel_size);
// Lets go of the fonts, before the display is closed.
void close_fonts();

}  // namespace platform::x11
