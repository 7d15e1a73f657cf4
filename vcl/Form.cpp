#include "Forms.h"

#include <cstdlib>

#include "FormLayout.h"
#include "FormReader.h"
#include "Screen.h"

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) { SetVisible(false); }

TForm::~TForm()
{
    if (FWindow) {
        if (platform::capture_window() == FWindow)
            platform::release_capture();
        platform::destroy_window(FWindow);
    }
}

void TForm::ReadDescription(std::string_view stream)
{
    ReadComponent(*this, stream);
    ScaleToScreen();
}

void TForm::ScaleToScreen()
{
    if (FPixelsPerInch <= 0)
        return;
    FFont.Height = MulDiv(FFont.Height, Screen->PixelsPerInch, FPixelsPerInch);
    const int text_height = platform::digit_height(FFont.Name.c_str(), std::abs(FFont.Height));

    TFormLayout layout{ClientWidth(), ClientHeight(), {}};
    for (int i = 0; i < ControlCount(); ++i)
        layout.Controls.push_back(Controls(i)->BoundsRect());
    layout = ScaleLayout(layout, text_height, FTextHeight);
    SetBounds(Left(), Top(), layout.ClientWidth, layout.ClientHeight);
    for (int i = 0; i < ControlCount(); ++i) {
        const platform::Rect& r = layout.Controls[i];
        Controls(i)->SetBounds(r.left, r.top, r.width, r.height);
    }
}

bool TForm::ReadProperty(const std::string& name, TReader& reader)
{
    if (name == "Caption")
        SetCaption(reader.ReadString());
    else if (name == "ClientWidth")
        SetBounds(Left(), Top(), reader.ReadInteger(), Height());
    else if (name == "ClientHeight")
        SetBounds(Left(), Top(), Width(), reader.ReadInteger());
    else if (name == "Color")
        FColor = ReadColor(reader);
    else if (name.starts_with("Font."))
        return FFont.ReadProperty(name.substr(5), reader);
    else if (name == "BorderStyle")
        reader.ReadEnum({"bsNone"});  // the only kind of window there is
    else if (name == "HorzScrollBar.Visible" || name == "VertScrollBar.Visible")
        reader.ReadEnum({"False"});  // forms never scroll
    else if (name == "Position")
        FPosition = static_cast<TPosition>(
            reader.ReadEnum({"poDesigned", "poScreenCenter", "poDesktopCenter"}));
    else if (name == "PixelsPerInch")
        FPixelsPerInch = reader.ReadInteger();
    else if (name == "TextHeight")
        FTextHeight = reader.ReadInteger();
    else if (name == "TabOrder" || name == "OnClick")
        return false;  // a form has neither here
    else
        return TWinControl::ReadProperty(name, reader);
    return true;
}

// The window is created where the form belongs, centred when it asks to be: it is never moved
// once made.
void TForm::CreateHandle()
{
    if (FWindow)
        return;
    if (FPosition != poDesigned) {
        const TPoint corner = CentreOnMonitor(platform::primary_monitor(), Width(), Height());
        SetBounds(corner.x, corner.y, Width(), Height());
    }
    FWindow = platform::create_window({Caption().c_str(), Left(), Top(), ClientWidth(), ClientHeight()}, this);
}

void TForm::Show()
{
    CreateHandle();
    const platform::ShowMode mode = FWindowState == wsMaximized   ? platform::ShowMode::maximized
                                    : FWindowState == wsMinimized ? platform::ShowMode::minimized
                                                                  : platform::ShowMode::normal;
    platform::show_window(FWindow, mode);
    SetVisible(true);
}

void TForm::Hide()
{
    if (FWindow && Visible())
        platform::hide_window(FWindow);
    SetVisible(false);
}

void TForm::Close()
{
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

void TForm::CancelMode()
{
    FPressed = nullptr;
    if (FWindow && platform::capture_window() == FWindow)
        platform::release_capture();
}

TNotifyEvent TForm::MethodAddress(const std::string& name) const
{
    const auto it = FMethods.find(name);
    return it == FMethods.end() ? TNotifyEvent{} : it->second;
}

bool TForm::BindField(const std::string& name, TComponent* component)
{
    const auto it = FFields.find(name);
    return it == FFields.end() || it->second(component);
}

platform::Rect TForm::ClientArea() const
{
    const platform::Rect client = platform::client_rect(FWindow);
    return {0, 0, client.width, client.height};
}

void TForm::paint(const platform::Rect& dirty)
{
    const platform::Rect area = IntersectRect(dirty, ClientArea());
    std::vector<platform::Rect> background{area};
    for (int i = 0; i < ControlCount(); ++i) {
        if (!Controls(i)->Visible())
            continue;
        const platform::Rect covered = Controls(i)->OpaqueRect();
        std::vector<platform::Rect> rest;
        for (const platform::Rect& part : background)
            for (const platform::Rect& piece : SubtractRect(part, covered))
                rest.push_back(piece);
        background = std::move(rest);
    }
    const platform::Color face = ColorToRGB(FColor);
    for (const platform::Rect& part : background)
        if (part.width > 0 && part.height > 0)
            platform::fill_rect(FWindow, part, face);
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->Visible())
            Controls(i)->Paint(FWindow, area);
}

void TForm::mouse_down(platform::MouseButton button, int x, int y)
{
    if (button != platform::MouseButton::left)
        return;
    if (TControl* control = ControlAtPos(x, y)) {
        FPressed = control;
        platform::set_capture(FWindow);
    }
}

// The click counts only where the control can be seen: inside its bounds and the client area.
void TForm::mouse_up(platform::MouseButton button, int x, int y)
{
    if (button != platform::MouseButton::left || !FPressed)
        return;
    TControl* control = FPressed;
    FPressed = nullptr;
    platform::release_capture();
    if (PtInRect(IntersectRect(control->BoundsRect(), ClientArea()), x, y))
        control->Click();
}

void TForm::close_requested() { Close(); }

void TForm::capture_lost() { FPressed = nullptr; }

// A window destroyed from outside is as good as closed: for the main form the program ends as
// after the close command, with nothing started.
void TForm::destroyed()
{
    FPressed = nullptr;
    SetVisible(false);
    Close();
}
