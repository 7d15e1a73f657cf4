// Colours on the screen's default visual: computed on TrueColor, allocated in a colormap
// otherwise (PseudoColor 8-bit screens above all).

#include "x11.h"

#include <algorithm>
#include <cstdlib>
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

unsigned long channel_mask(const Visual* v, int channel)
{
    return channel == 0 ? v->red_mask : channel == 1 ? v->green_mask : v->blue_mask;
}

unsigned short channel_of(const XColor& c, int channel)
{
    return channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
}

// DirectColor: a pixel is three indexes, one into each channel's own map, so a channel's value
// needs one cell of its map whatever the other two are: a picture of thousands of colours takes
// one allocation per channel value, not one per colour. Where every channel has a cell for
// each of the 256 values, one grey serves all three; elsewhere the other two channels are given
// values they already have cells for, which the server shares, so that a channel with few cells
// is not filled by the others' values.
unsigned long direct_field(ColorCells& cells, int channel, std::uint8_t value)
{
    const Visual* v = connection().visual;
    for (auto& field : cells.fields)
        if (field.empty())
            field.assign(256, -1);
    if (cells.fields[channel][value] >= 0)
        return static_cast<unsigned long>(cells.fields[channel][value]);
    std::uint8_t wanted[3] = {value, value, value};
    for (int c = 0; c < 3; ++c) {
        const unsigned long mask = channel_mask(v, c);
        const bool room_for_every_value = (mask >> lowest_bit(mask)) >= 255;
        if (c != channel && cells.held[c] >= 0 && !(room_for_every_value && cells.fields[c][value] < 0))
            wanted[c] = static_cast<std::uint8_t>(cells.held[c]);
    }
    unsigned long pixel;
    if (try_allocate(cells, Color{wanted[0], wanted[1], wanted[2]}, &pixel)) {
        for (int c = 0; c < 3; ++c) {
            cells.fields[c][wanted[c]] = static_cast<long>(pixel & channel_mask(v, c));
            cells.held[c] = wanted[c];
        }
        return pixel & channel_mask(v, channel);
    }
    // The map is full: the nearest of the values the channel's cells hold now. Their pixels
    // put the same index in every channel, up to each channel's own count of cells.
    if (cells.snapshot.empty()) {
        const int size = v->map_entries;
        cells.snapshot.resize(size);
        for (int i = 0; i < size; ++i) {
            unsigned long pixel_i = 0;
            for (int c = 0; c < 3; ++c) {
                const unsigned long mask = channel_mask(v, c);
                const int shift = lowest_bit(mask);
                pixel_i |= std::min<unsigned long>(i, mask >> shift) << shift;
            }
            cells.snapshot[i].pixel = pixel_i;
        }
        XQueryColors(display(), cells.colormap, cells.snapshot.data(), size);
    }
    const unsigned long mask = channel_mask(v, channel);
    const int shift = lowest_bit(mask);
    const unsigned long cells_in_channel = (mask >> shift) + 1;
    unsigned long best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (unsigned long i = 0; i < cells_in_channel && i < cells.snapshot.size(); ++i) {
        const long distance = std::labs(long(channel_of(cells.snapshot[i], channel) >> 8) - value);
        if (distance < best_distance) {
            best_distance = distance;
            best = i << shift;
        }
    }
    cells.fields[channel][value] = static_cast<long>(best);
    return best;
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
    if (connection().visual->c_class == DirectColor)
        return direct_field(cells, 0, color.r) | direct_field(cells, 1, color.g) |
               direct_field(cells, 2, color.b);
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
