#pragma once
// Colours, fonts and pictures.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"

class TReader;

// An RGB colour (0x00BBGGRR) or, with the top bit set, one of the system's colours.
using TColor = std::uint32_t;
constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// The colour a TColor stands for on this system.
platform::Color ColorToRGB(TColor color);
// Reads a colour property: a colour name or a number.
TColor ReadColor(TReader& reader);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont {
public:
    bool ReadProperty(const std::string& name, TReader& reader);

    int Charset = 1;  // DEFAULT_CHARSET
    TColor Color = clWindowText;
    // Negative: the em height in pixels, as the form was designed.
    int Height = -11;
    std::string Name = "MS Sans Serif";
    TFontStyles Style = 0;
};

// A picture of some format, drawn at its natural size.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual const char* ClassName() const = 0;
    // Takes the graphic's data as its class stores it in a form description.
    virtual void LoadFromData(std::string_view data) = 0;
    virtual bool Empty() const = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    // Draws with the top left corner at x, y, clipped to clip; only while painting.
    virtual void Draw(platform::Window* window, int x, int y, const platform::Rect& clip) = 0;
};

// Holds one graphic of any registered class.
class TPicture {
public:
    TGraphic* Graphic() const { return FGraphic.get(); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Reads the stored form: one length byte, the graphic's class name, then its own data.
    void ReadData(std::string_view data);

private:
    std::unique_ptr<TGraphic> FGraphic;
};
