#include "Graphics.h"

#include <initializer_list>
#include <utility>

#include "FormReader.h"
#include "Jpeg.h"
#include "sysutils.h"

platform::Color ColorToRGB(TColor color)
{
    switch (color) {
    case clBtnFace: return platform::button_face_color();
    case clWindowText: return {0, 0, 0};
    default:
        return {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                static_cast<std::uint8_t>(color >> 16)};
    }
}

TColor ReadColor(TReader& reader)
{
    static const std::pair<const char*, TColor> names[] = {
        {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText},
        {"clBlack", clBlack},     {"clWhite", clWhite},
    };
    if (!reader.IsIdent())
        return static_cast<TColor>(reader.ReadInteger());
    const std::string name = reader.ReadIdent();
    for (const auto& [known, color] : names)
        if (name == known)
            return color;
    reader.InvalidValue();
}

bool TFont::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "Charset") {
        static const std::initializer_list<const char*> charsets = {"ANSI_CHARSET",
                                                                    "DEFAULT_CHARSET"};
        Charset = reader.IsIdent() ? reader.ReadEnum(charsets) : reader.ReadInteger();
    } else if (name == "Color") {
        Color = ReadColor(reader);
    } else if (name == "Height") {
        Height = reader.ReadInteger();
    } else if (name == "Name") {
        Name = reader.ReadString();
    } else if (name == "Style") {
        Style = reader.ReadSet({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    } else {
        return false;
    }
    return true;
}

namespace {
// The graphic classes a stored picture may name.
std::unique_ptr<TGraphic> CreateGraphic(std::string_view class_name)
{
    if (class_name == "TJPEGImage")
        return std::make_unique<TJPEGImage>();
    throw Exception("Unknown picture format " + std::string(class_name));
}
}  // namespace

void TPicture::ReadData(std::string_view data)
{
    if (data.empty() || data.size() < 1u + static_cast<unsigned char>(data[0]))
        throw Exception("Picture data too short for its class name");
    const std::size_t name_length = static_cast<unsigned char>(data[0]);
    auto graphic = CreateGraphic(data.substr(1, name_length));
    graphic->LoadFromData(data.substr(1 + name_length));
    FGraphic = std::move(graphic);
}
