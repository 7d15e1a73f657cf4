#pragma once
// The picture control.

#include "Controls.h"
#include "Graphics.h"

// Shows its picture at natural size from its top left corner, clipped to its bounds; no
// automatic sizing, stretching or centring.
class TImage : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TImage"; }

    TPicture* Picture() { return &FPicture; }

    void Paint(platform::Window* window, const platform::Rect& clip) override;
    platform::Rect OpaqueRect() override;
    bool ReadProperty(const std::string& name, TReader& reader) override;

private:
    TPicture FPicture;
};
