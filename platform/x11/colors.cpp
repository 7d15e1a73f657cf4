// Colours on the screen's default visual: computed on TrueColor, allocated in a colormap
// otherwise (PseudoColor 8-bit screens above all).

#include "x11.h"

#include <limits>

namespace platform::x11 {

namespace {

std::uint32_t key(Color c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

int lowest_bit(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales an 8-bit channel to the mask's width and puts it in place.
unsigned long channel(std::uint8_t value, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = lowest_bit(mask);
    unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

XColor x_color(Color c)
{
    XColor xc{};
    xc.red = static_cast<unsigned short>(c.r * 257);
    xc.green = static_cast<unsigned short>(c.g * 257);
    xc.blue = static_cast<unsigned short>(c.b * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    return xc;
}

bool try_allocate(ColorCells& cells, Color color, unsigned long* pixel)
{
    auto found = cells.allocated.find(key(color));
    if (found != cells.allocated.end()) {
        *pixel = found->second;
        return true;
    }
    XColor xc = x_color(color);
    if (!XAllocColor(display(), cells.colormap, &xc))
        return false;
    cells.allocated.emplace(key(color), xc.pixel);
    *pixel = xc.pixel;
    return true;
}

unsigned long nearest_cell(ColorCells& cells, Color color)
{
    if (cells.snapshot.empty()) {
        int size = connection().visual->map_entries;
        cells.snapshot.resize(size);
        for (int i = 0; i < size; ++i)
            cells.snapshot[i].pixel = static_cast<unsigned long>(i);
        XQueryColors(display(), cells.colormap, cells.snapshot.data(), size);
    }
    unsigned long best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (const XColor& cell : cells.snapshot) {
        long dr = long(cell.red >> 8) - color.r, dg = long(cell.green >> 8) - color.g,
             db = long(cell.blue >> 8) - color.b;
        long distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = cell.pixel;
        }
    }
    cells.matched.emplace(key(color), best);
    return best;
}

}  // namespace

bool is_true_color()
{
    Visual* v = connection().visual;
    return v->c_class == TrueColor;
}

const ChannelTables& true_color_channels()
{
    // Worked out once per visual.
    static Visual* tables_for = nullptr;
    static ChannelTables tables;
    Visual* v = connection().visual;
    if (tables_for != v) {
        for (int i = 0; i < 256; ++i) {
            tables.red[i] = channel(static_cast<std::uint8_t>(i), v->red_mask);
            tables.green[i] = channel(static_cast<std::uint8_t>(i), v->green_mask);
            tables.blue[i] = channel(static_cast<std::uint8_t>(i), v->blue_mask);
        }
        tables_for = v;
    }
    return tables;
}

unsigned long pixel_for(ColorCells& cells, Color color)
{
    if (is_true_color()) {
        const ChannelTables& t = true_color_channels();
        return t.red[color.r] | t.green[color.g] | t.blue[color.b];
    }
    auto matched = cells.matched.find(key(color));
    if (matched != cells.matched.end())
        return matched->second;
    unsigned long pixel;
    if (try_allocate(cells, color, &pixel))
        return pixel;
    return nearest_cell(cells, color);
}

bool allocate_palette(ColorCells& cells, const std::vector<Color>& palette,
                      std::vector<unsigned long>& pixels)
{
    pixels.clear();
    if (is_true_color()) {
        for (Color c : palette)
            pixels.push_back(pixel_for(cells, c));
        return true;
    }
    std::vector<std::uint32_t> new_keys;
    for (Color c : palette) {
        bool known = cells.allocated.count(key(c)) != 0;
        unsigned long pixel;
        if (!try_allocate(cells, c, &pixel)) {
            for (std::uint32_t k : new_keys) {
                unsigned long p = cells.allocated[k];
                XFreeColors(display(), cells.colormap, &p, 1, 0);
                cells.allocated.erase(k);
            }
            pixels.clear();
            return false;
        }
        if (!known)
            new_keys.push_back(key(c));
        pixels.push_back(pixel);
    }
    return true;
}

void release_cells(ColorCells& cells)
{
    Display* d = display();
    if (cells.own) {
        XFreeColormap(d, cells.colormap);
    } else if (!is_true_color()) {
        std::vector<unsigned long> pixels;
        for (const auto& entry : cells.allocated)
            pixels.push_back(entry.second);
        if (!pixels.empty())
            XFreeColors(d, cells.colormap, pixels.data(), static_cast<int>(pixels.size()), 0);
    }
    cells = ColorCells{};
}

void install_colormap_if_unmanaged(const ColorCells& cells)
{
    // Installing colormaps is the window manager's business; with none, the server keeps the
    // default one installed and our picture would show in false colours.
    if (cells.own && !window_manager_running())
        XInstallColormap(display(), cells.colormap);
}

}  // namespace platform::x11
