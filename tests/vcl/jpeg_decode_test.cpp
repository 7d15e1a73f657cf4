// The splash picture decoded by the class library equals libjpeg's own decode by djpeg, pixel
// for pixel: in 24-bit colour, and quantised to 236 colours as on an 8-bit screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "JpegDecoder.h"
#include "fixtures.h"
#include "sysutils.h"

namespace {

struct Ppm {
    int width = 0, height = 0;
    std::string_view pixels;
};

Ppm ReadPpm(std::string_view file)
{
    std::istringstream header{std::string(file.substr(0, 64))};
    std::string magic;
    int maxval = 0;
    Ppm ppm;
    header >> magic >> ppm.width >> ppm.height >> maxval;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    ppm.pixels = file.substr(start);
    EXPECT_EQ(ppm.pixels.size(), static_cast<std::size_t>(ppm.width) * ppm.height * 3);
    return ppm;
}

platform::Color PixelOf(const platform::Image& image, int x, int y)
{
    const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
    if (!image.palette.empty())
        return image.palette.at(image.pixels[i]);
    return {image.pixels[i * 3], image.pixels[i * 3 + 1], image.pixels[i * 3 + 2]};
}

platform::Color PixelOf(const Ppm& ppm, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * ppm.width + x) * 3;
    return {static_cast<std::uint8_t>(ppm.pixels[i]), static_cast<std::uint8_t>(ppm.pixels[i + 1]),
            static_cast<std::uint8_t>(ppm.pixels[i + 2])};
}

int CountDifferentPixels(const platform::Image& image, const Ppm& reference)
{
    int different = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!(PixelOf(image, x, y) == PixelOf(reference, x, y)))
                ++different;
    return different;
}

TEST(JpegDecode, TrueColourEqualsDjpegFloat)
{
    const platform::Image image = DecodeJpeg(splash_jpg, false);
    const Ppm reference = ReadPpm(splash_ppm);
    ASSERT_EQ(image.width, 350);
    ASSERT_EQ(image.height, 250);
    EXPECT_TRUE(image.palette.empty());
    ASSERT_EQ(image.pixels.size(), 350u * 250 * 3);
    EXPECT_EQ(CountDifferentPixels(image, reference), 0);
}

TEST(JpegDecode, PaletteOfAtMost236ColoursEqualsDjpegQuantised)
{
    const platform::Image image = DecodeJpeg(splash_jpg, true);
    const Ppm reference = ReadPpm(splash_236_ppm);
    ASSERT_EQ(image.width, 350);
    ASSERT_EQ(image.height, 250);
    ASSERT_EQ(image.pixels.size(), 350u * 250);
    ASSERT_FALSE(image.palette.empty());
    EXPECT_LE(image.palette.size(), 236u);
    for (std::uint8_t index : image.pixels)
        ASSERT_LT(index, image.palette.size());
    EXPECT_EQ(CountDifferentPixels(image, reference), 0);
}

TEST(JpegDecode, RejectedStreamRaisesLibjpegsMessageCode)
{
    const struct {
        const char* what;
        std::string data;
        int code;
    } cases[] = {
        {"not a JPEG", "GIF89a", JERR_NO_SOI},
        {"empty", "", JERR_INPUT_EMPTY},
        {"only the start marker", "\xFF\xD8", JERR_NO_IMAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            DecodeJpeg(c.data, false);
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(c.code));
        }
    }
}

}  // namespace
