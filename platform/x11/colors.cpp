// Colours on the screen's default visual: computed on TrueColor, allocated in a colormap
// otherwise (PseudoColor 8-bit screens above all).

#include "x11.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace platform::x11 {

namespace {

std::uint32_t key(Color c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }

int lowest_bit(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales an 8-bit channel to the mask's width and puts it in place.
std::uint32_t channel(std::uint8_t value, std::uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = lowest_bit(mask);
    std::uint32_t max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

bool try_allocate(ColorCells& cells, Color color, std::uint32_t* pixel)
{
    auto found = cells.allocated.find(key(color));
    if (found != cells.allocated.end()) {
        *pixel = found->second;
        return true;
    }
    xcb_generic_error_t* error = nullptr;
    // A full colormap answers with an error, which is no failure here: the nearest cell is taken.
    auto* allocated = xcb_alloc_color_reply(
        xcb(),
        xcb_alloc_color(xcb(), cells.colormap, static_cast<std::uint16_t>(color.r * 257),
                        static_cast<std::uint16_t>(color.g * 257), static_cast<std::uint16_t>(color.b * 257)),
        &error);
    std::free(error);
    if (!allocated) {
        check_connection();
        return false;
    }
    cells.allocated.emplace(key(color), allocated->pixel);
    *pixel = allocated->pixel;
    std::free(allocated);
    return true;
}

std::uint32_t channel_mask(const xcb_visualtype_t* v, int channel)
{
    return channel == 0 ? v->red_mask : channel == 1 ? v->green_mask : v->blue_mask;
}

// The colours of the cells, whose pixels are set, as the colormap holds them now.
void query_colors(xcb_colormap_t colormap, std::vector<CellColor>& cells)
{
    std::vector<std::uint32_t> pixels;
    for (const CellColor& cell : cells)
        pixels.push_back(cell.pixel);
    xcb_generic_error_t* error = nullptr;
    auto* colors = reply(xcb_query_colors_reply(xcb(),
                                                xcb_query_colors(xcb(), colormap,
                                                                 static_cast<std::uint32_t>(pixels.size()),
                                                                 pixels.data()),
                                                &error),
                         error);
    if (!colors)
        return;
    const xcb_rgb_t* rgb = xcb_query_colors_colors(colors);
    const std::size_t count = std::min<std::size_t>(cells.size(), xcb_query_colors_colors_length(colors));
    for (std::size_t i = 0; i < count; ++i) {
        cells[i].red = rgb[i].red;
        cells[i].green = rgb[i].green;
        cells[i].blue = rgb[i].blue;
    }
    std::free(colors);
}

unsigned short channel_of(const CellColor& c, int channel)
{
    return channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
}

// DirectColor: a pixel is three indexes, one into each channel's own map, so a channel's value
// needs one cell of its map whatever the other two are: a picture of thousands of colours takes
// one allocation per channel value, not one per colour. Where every channel has a cell for
// each of the 256 values, one grey serves all three; elsewhere the other two channels are given
// values they already have cells for, which the server shares, so that a channel with few cells
// is not filled by the others' values.
std::uint32_t direct_field(ColorCells& cells, int channel, std::uint8_t value)
{
    const xcb_visualtype_t* v = connection().visual;
    for (auto& field : cells.fields)
        if (field.empty())
            field.assign(256, -1);
    if (cells.fields[channel][value] >= 0)
        return static_cast<std::uint32_t>(cells.fields[channel][value]);
    std::uint8_t wanted[3] = {value, value, value};
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t mask = channel_mask(v, c);
        const bool room_for_every_value = (mask >> lowest_bit(mask)) >= 255;
        if (c != channel && cells.held[c] >= 0 && !(room_for_every_value && cells.fields[c][value] < 0))
            wanted[c] = static_cast<std::uint8_t>(cells.held[c]);
    }
    std::uint32_t pixel;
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
        const int size = v->colormap_entries;
        cells.snapshot.resize(size);
        for (int i = 0; i < size; ++i) {
            std::uint32_t pixel_i = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t mask = channel_mask(v, c);
                const int shift = lowest_bit(mask);
                pixel_i |= std::min<std::uint32_t>(i, mask >> shift) << shift;
            }
            cells.snapshot[i].pixel = pixel_i;
        }
        query_colors(cells.colormap, cells.snapshot);
    }
    const std::uint32_t mask = channel_mask(v, channel);
    const int shift = lowest_bit(mask);
    const std::uint32_t cells_in_channel = (mask >> shift) + 1;
    std::uint32_t best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (std::uint32_t i = 0; i < cells_in_channel && i < cells.snapshot.size(); ++i) {
        const long distance = std::labs(long(channel_of(cells.snapshot[i], channel) >> 8) - value);
        if (distance < best_distance) {
            best_distance = distance;
            best = i << shift;
        }
    }
    cells.fields[channel][value] = static_cast<long>(best);
    return best;
}

std::uint32_t nearest_cell(ColorCells& cells, Color color)
{
    if (cells.snapshot.empty()) {
        int size = connection().visual->colormap_entries;
        cells.snapshot.resize(size);
        for (int i = 0; i < size; ++i)
            cells.snapshot[i].pixel = static_cast<std::uint32_t>(i);
        query_colors(cells.colormap, cells.snapshot);
    }
    std::uint32_t best = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (const CellColor& cell : cells.snapshot) {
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
    return connection().visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
}

const ChannelTables& true_color_channels()
{
    // Worked out once per visual.
    static const xcb_visualtype_t* tables_for = nullptr;
    static ChannelTables tables;
    const xcb_visualtype_t* v = connection().visual;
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

std::uint32_t pixel_for(ColorCells& cells, Color color)
{
    if (is_true_color()) {
        const ChannelTables& t = true_color_channels();
        return t.red[color.r] | t.green[color.g] | t.blue[color.b];
    }
    if (connection().visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR)
        return direct_field(cells, 0, color.r) | direct_field(cells, 1, color.g) |
               direct_field(cells, 2, color.b);
    auto matched = cells.matched.find(key(color));
    if (matched != cells.matched.end())
        return matched->second;
    std::uint32_t pixel;
    if (try_allocate(cells, color, &pixel))
        return pixel;
    return nearest_cell(cells, color);
}

bool allocate_palette(ColorCells& cells, const std::vector<Color>& palette,
                      std::vector<std::uint32_t>& pixels)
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
        std::uint32_t pixel;
        if (!try_allocate(cells, c, &pixel)) {
            for (std::uint32_t k : new_keys) {
                std::uint32_t p = cells.allocated[k];
                xcb_free_colors(xcb(), cells.colormap, 0, 1, &p);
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
    if (cells.own) {
        xcb_free_colormap(xcb(), cells.colormap);
    } else if (!is_true_color()) {
        std::vector<std::uint32_t> pixels;
        for (const auto& entry : cells.allocated)
            pixels.push_back(entry.second);
        if (!pixels.empty())
            xcb_free_colors(xcb(), cells.colormap, 0, static_cast<std::uint32_t>(pixels.size()), pixels.data());
    }
    cells = ColorCells{};
}

void install_colormap_if_unmanaged(const ColorCells& cells)
{
    // Installing colormaps is the window manager's business; with none, the server keeps the
    // default one installed and our picture would show in false colours.
    if (cells.own && !window_manager_running())
        xcb_install_colormap(xcb(), cells.colormap);
}

}  // namespace platform::x11
