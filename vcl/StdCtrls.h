#pragma once
// The push button. It is never drawn and never takes the focus here: forms of this program keep
// their buttons hidden, and a button only carries its caption, place, tab order and OnClick.

#include "Controls.h"
#include "Graphics.h"

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    const char* ClassName() const override { return "TButton"; }

    TFont* Font() { return &FFont; }

    bool ReadProperty(const std::string& name, TReader& reader) override;

private:
    TFont FFont;
};
