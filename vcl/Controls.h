#pragma once
// Controls: components with a place on a form, and controls that hold other controls.

#include <string>
#include <vector>

#include "Classes.h"
#include "platform.h"

class TWinControl;
class TForm;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);
    // The form the control sits on, or nullptr.
    TForm* ParentForm();

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int left, int top, int width, int height);
    // In the parent's client coordinates.
    platform::Rect BoundsRect() const { return {FLeft, FTop, FWidth, FHeight}; }

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption) { FCaption = caption; }

    // Runs OnClick, when bound.
    virtual void Click();
    // Draws the control; clip is in the form's client coordinates.
    virtual void Paint(platform::Window*, const platform::Rect& /*clip*/) {}
    // The part of the client area the control's painting covers completely.
    virtual platform::Rect OpaqueRect() { return {}; }

    bool ReadProperty(const std::string& name, TReader& reader) override;

    TNotifyEvent OnClick;

private:
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    std::string FCaption;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls[index]; }
    // The topmost visible control at the point, in client coordinates, or nullptr.
    TControl* ControlAtPos(int x, int y) const;

    int TabOrder() const { return FTabOrder; }

    bool ReadProperty(const std::string& name, TReader& reader) override;

private:
    friend class TControl;
    std::vector<TControl*> FControls;
    int FTabOrder = -1;
};

// Rectangle helpers for painting and hit tests.
platform::Rect IntersectRect(const platform::Rect& a, const platform::Rect& b);
bool PtInRect(const platform::Rect& rect, int x, int y);
// The parts of rect outside hole, at most four.
std::vector<platform::Rect> SubtractRect(const platform::Rect& rect, const platform::Rect& hole);
