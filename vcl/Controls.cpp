#include "Controls.h"

#include <algorithm>

#include "FormReader.h"
#include "Forms.h"

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* parent)
{
    if (FParent) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FParent = parent;
    if (FParent)
        FParent->FControls.push_back(this);
}

TForm* TControl::ParentForm()
{
    TControl* control = this;
    while (control->FParent)
        control = control->FParent;
    return dynamic_cast<TForm*>(control);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TControl::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "Left")
        FLeft = reader.ReadInteger();
    else if (name == "Top")
        FTop = reader.ReadInteger();
    else if (name == "Width")
        FWidth = reader.ReadInteger();
    else if (name == "Height")
        FHeight = reader.ReadInteger();
    else if (name == "Visible")
        FVisible = reader.ReadBoolean();
    else if (name == "OnClick")
        OnClick = reader.ReadMethod();
    else
        return TComponent::ReadProperty(name, reader);
    return true;
}

TWinControl::~TWinControl()
{
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
}

TControl* TWinControl::ControlAtPos(int x, int y) const
{
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it)
        if ((*it)->Visible() && PtInRect((*it)->BoundsRect(), x, y))
            return *it;
    return nullptr;
}

bool TWinControl::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "TabOrder")
        FTabOrder = reader.ReadInteger();
    else
        return TControl::ReadProperty(name, reader);
    return true;
}

platform::Rect IntersectRect(const platform::Rect& a, const platform::Rect& b)
{
    const int left = std::max(a.left, b.left);
    const int top = std::max(a.top, b.top);
    const int right = std::min(a.left + a.width, b.left + b.width);
    const int bottom = std::min(a.top + a.height, b.top + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

bool PtInRect(const platform::Rect& rect, int x, int y)
{
    return x >= rect.left && x < rect.left + rect.width && y >= rect.top &&
           y < rect.top + rect.height;
}

std::vector<platform::Rect> SubtractRect(const platform::Rect& rect, const platform::Rect& hole)
{
    const platform::Rect inside = IntersectRect(rect, hole);
    if (inside.width == 0)
        return {rect};
    std::vector<platform::Rect> parts;
    auto add = [&](platform::Rect part) {
        if (part.width > 0 && part.height > 0)
            parts.push_back(part);
    };
    const int right = rect.left + rect.width, bottom = rect.top + rect.height;
    const int inside_right = inside.left + inside.width, inside_bottom = inside.top + inside.height;
    add({rect.left, rect.top, rect.width, inside.top - rect.top});
    add({rect.left, inside_bottom, rect.width, bottom - inside_bottom});
    add({rect.left, inside.top, inside.left - rect.left, inside.height});
    add({inside_right, inside.top, right - inside_right, inside.height});
    return parts;
}
