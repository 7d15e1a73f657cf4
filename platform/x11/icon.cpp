// The program's icon for _NET_WM_ICON, read from the .ico file linked into the executable.

#include "x11.h"

#include <algorithm>

namespace platform::x11 {

namespace {

class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    bool has(std::size_t offset, std::size_t size) const
    {
        // Compares size with the bytes left after offset rather than adding the two, so a huge
        // offset or size cannot wrap: with 10 bytes, offset 8 and size 4 fail since 4 > 2.
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    unsigned u8(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
    unsigned u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t(u16(at + 2)) << 16; }
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }

private:
    std::string_view data_;
};

// One device-independent bitmap of the icon (colour rows, then the 1-bit transparency mask,
// both bottom up) appended as width, height and ARGB pixels. PNG images are left out: the
// program's icon has none, and every window manager also accepts the smaller sizes.
bool append_bitmap(const Bytes& ico, std::size_t at, std::size_t size, std::vector<unsigned long>& out)
{
    // The header's first field is its own length, and the fields read below need at least 40 bytes
    // of it.
    if (size < 40 || !ico.has(at, size) || ico.u32(at) < 40)
        return false;
    std::size_t header = ico.u32(at);
    int width = ico.s32(at + 4);
    // The stored height counts the colour rows and the mask rows together, so a 32 by 32 image
    // says 64.
    int height = ico.s32(at + 8) / 2;  // the colour rows and the mask rows
    unsigned bits = ico.u16(at + 14);
    // A nonzero value at offset 16 is a compressed bitmap, which is refused.
    if (ico.u32(at + 16) != 0 || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    std::size_t colors = bits <= 8 ? ico.u32(at + 32) : 0;
    // A count of 0 or more than the depth allows means the full palette: 16 entries at 4 bits.
    if (bits <= 8 && (colors == 0 || colors > (1u << bits)))
        colors = 1u << bits;
    std::size_t palette = at + header;
    std::size_t pixels = palette + colors * 4;
    // Rows are padded to 4 bytes: 20 pixels at 4 bits take (80 + 31) / 32 * 4 = 12 bytes.
    std::size_t row = ((std::size_t(width) * bits + 31) / 32) * 4;
    std::size_t mask_row = ((std::size_t(width) + 31) / 32) * 4;
    std::size_t mask = pixels + row * height;
    // The palette, the colour rows and the mask must all lie within the data and within the size
    // the directory gave the image.
    if (!ico.has(palette, mask + mask_row * height - palette) || mask + mask_row * height > at + size)
        return false;

    out.push_back(static_cast<unsigned long>(width));
    out.push_back(static_cast<unsigned long>(height));
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up, so output row y comes from stored row height - 1 - y.
        std::size_t src = pixels + row * (height - 1 - y);
        std::size_t mask_src = mask + mask_row * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (bits == 32) {
                argb = ico.u32(src + 4 * x);
            } else if (bits == 24) {
                argb = 0xFF000000u | ico.u8(src + 3 * x + 2) << 16 | ico.u8(src + 3 * x + 1) << 8 |
                       ico.u8(src + 3 * x);
            } else {
                unsigned per_byte = 8 / bits;
                unsigned byte = ico.u8(src + x / per_byte);
                // The leftmost pixel sits in the high bits: at 4 bits, x = 0 shifts by 4 and x = 1
                // by 0.
                unsigned shift = 8 - bits * (x % per_byte + 1);
                unsigned index = (byte >> shift) & ((1u << bits) - 1);
                std::size_t entry = palette + 4 * std::min<std::size_t>(index, colors - 1);
                argb = 0xFF000000u | ico.u8(entry + 2) << 16 | ico.u8(entry + 1) << 8 | ico.u8(entry);
            }
            bool transparent = (ico.u8(mask_src + x / 8) >> (7 - x % 8)) & 1;
            // Only images below 32 bits take their transparency from the mask; 32-bit pixels keep
            // their own alpha.
            if (bits != 32 && transparent)
                argb = 0;
            out.push_back(argb);
        }
    }
    return true;
}

}  // namespace

std::vector<unsigned long> icon_property(std::string_view data)
{
    std::vector<unsigned long> out;
    Bytes ico(data);
    // An icon directory starts with a reserved 0 and type 1.
    if (!ico.has(0, 6) || ico.u16(0) != 0 || ico.u16(2) != 1)
        return out;
    unsigned count = ico.u16(4);
    // Directory entries of 16 bytes; reading stops at the first one that runs past the data.
    for (unsigned i = 0; i < count && ico.has(6 + 16 * i, 16); ++i) {
        std::size_t entry = 6 + 16 * i;
        std::size_t size = ico.u32(entry + 8);
        std::size_t offset = ico.u32(entry + 12);
        std::size_t before = out.size();
        // Each accepted image adds its width, height and pixels to the one list, and a refused
        // image is skipped.
        if (!append_bitmap(ico, offset, size, out))
            out.resize(before);
    }
    return out;
}

}  // namespace platform::x11
