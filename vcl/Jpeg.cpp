#include "Jpeg.h"

#include "JpegDecoder.h"
#include "Screen.h"

void TJPEGImage::LoadFromData(std::string_view data)
{
    FData.assign(data);
    FBitmap.reset();
}

const platform::Image& TJPEGImage::Bitmap()
{
    if (!FBitmap) {
        FBitmap.emplace();
        *FBitmap = DecodeJpeg(FData, Screen->BitsPerPixel <= 8);
        // Freed before the picture is drawn, whose image for the server can take its place.
        std::string().swap(FData);
    }
    return *FBitmap;
}

void TJPEGImage::Draw(platform::Window* window, int x, int y, const platform::Rect& clip)
{
    const platform::Image& bitmap = Bitmap();
    if (bitmap.width > 0)
        platform::draw_image(window, bitmap, x, y, clip);
}
