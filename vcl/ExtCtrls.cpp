#include "ExtCtrls.h"

#include <algorithm>

#include "FormReader.h"
#include "sysutils.h"

void TImage::Paint(platform::Window* window, const platform::Rect& clip)
{
    TGraphic* graphic = FPicture.Graphic();
    if (!graphic || graphic->Empty())
        return;
    const platform::Rect visible = IntersectRect(clip, BoundsRect());
    if (visible.width > 0)
        graphic->Draw(window, Left(), Top(), visible);
}

platform::Rect TImage::OpaqueRect()
{
    TGraphic* graphic = FPicture.Graphic();
    if (!graphic || graphic->Empty())
        return {};
    return {Left(), Top(), std::min(Width(), graphic->Width()), std::min(Height(), graphic->Height())};
}

bool TImage::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "Picture.Data") {
        try {
            FPicture.ReadData(reader.ReadBinary());
        } catch (const Exception& e) {
            reader.Fail(e.Message());
        }
        return true;
    }
    return TControl::ReadProperty(name, reader);
}
