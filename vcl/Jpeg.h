#pragma once
// The JPEG picture: keeps the JPEG stream and decodes it the first time it is drawn; from
// then on only the decoded picture is kept.

#include <optional>
#include <string>

#include "Graphics.h"

class TJPEGImage : public TGraphic {
public:
    const char* ClassName() const override { return "TJPEGImage"; }

    void LoadFromData(std::string_view data) override;
    bool Empty() const override { return FData.empty() && !FBitmap; }
    int Width() override { return Bitmap().width; }
    int Height() override { return Bitmap().height; }
    void Draw(platform::Window* window, int x, int y, const platform::Rect& clip) override;

    // The decoded picture: 24-bit colour, or a palette of at most 236 colours on a screen of
    // 8 bits per pixel or fewer. A stream that fails to decode raises its error once and is
    // an empty picture afterwards, so a repaint does not report it again.
    const platform::Image& Bitmap();

private:
    std::string FData;
    std::optional<platform::Image> FBitmap;
};
