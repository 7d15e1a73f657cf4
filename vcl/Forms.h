#pragma once
// Forms and the application object.

#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "Controls.h"
#include "Graphics.h"
#include "platform.h"

enum TPosition { poDesigned, poScreenCenter, poDesktopCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// A top-level window built from its description. It has no border: its outer size is its
// client size. It is placed when first shown and keeps that place afterwards.
class TForm : public TWinControl, private platform::WindowEvents {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    // Reads the description, a binary form stream, then scales the layout to the screen's text
    // size.
    void ReadDescription(std::string_view stream);
    // Scales font and layout from the designed resolution to the screen's.
    void ScaleToScreen();

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    TColor Color() const { return FColor; }
    TFont* Font() { return &FFont; }
    TPosition Position() const { return FPosition; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    int TextHeight() const { return FTextHeight; }

    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState state) { FWindowState = state; }

    // Creates the hidden system window, if not yet there.
    void CreateHandle();
    platform::Window* Handle() const { return FWindow; }
    void Show();
    void Hide();
    // The close command: ends the application for its main form, hides any other form.
    void Close();
    // Ends a press in progress and gives up the mouse capture, without a click.
    void CancelMode();

    // The handler the form class publishes under the name; empty when there is none.
    TNotifyEvent MethodAddress(const std::string& name) const;
    // Stores the component in the published field of that name, if there is one; false when
    // the field is of another class.
    bool BindField(const std::string& name, TComponent* component);

    bool ReadProperty(const std::string& name, TReader& reader) override;

protected:
    // A form class publishes its controls and handlers here, by name, for its description.
    template <class TField>
    void PublishField(const std::string& name, TField*& field)
    {
        FFields[name] = [&field](TComponent* component) {
            auto* typed = dynamic_cast<TField*>(component);
            if (typed)
                field = typed;
            return typed != nullptr;
        };
    }
    template <class TFormClass>
    void PublishMethod(const std::string& name, void (TFormClass::*method)(TObject* Sender))
    {
        TFormClass* self = static_cast<TFormClass*>(this);
        FMethods[name] = [self, method](TObject* Sender) { (self->*method)(Sender); };
    }

private:
    void paint(const platform::Rect& dirty) override;
    void mouse_down(platform::MouseButton button, int x, int y) override;
    void mouse_up(platform::MouseButton button, int x, int y) override;
    void close_requested() override;
    void capture_lost() override;
    void destroyed() override;
    platform::Rect ClientArea() const;

    platform::Window* FWindow = nullptr;
    TControl* FPressed = nullptr;
    TColor FColor = clBtnFace;
    TFont FFont;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    int FPixelsPerInch = 0;
    int FTextHeight = 0;
    std::map<std::string, std::function<bool(TComponent*)>> FFields;
    std::map<std::string, TNotifyEvent> FMethods;
};

// The program's application object: owns the forms, runs the event loop, shows the errors
// that escape it and tears the windows down on the way out.
class TApplication : public TComponent {
public:
    TApplication() : TComponent(nullptr) {}
    const char* ClassName() const override { return "TApplication"; }

    // Makes the process safe to go on with (standard streams, library search), then connects
    // to the display and learns the screen's resolution and depth.
    void Initialize();

    // Shown for the running application and as the caption of error reports; set it before
    // the first form is created.
    std::string Title;

    // Creates the form from its description, hidden; the first form is the main form.
    // A broken description ends the program with an error report.
    template <class TFormClass>
    void CreateForm(TFormClass** reference)
    {
        auto* form = new TFormClass(this);
        *reference = form;
        AddForm(form);
    }

    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and handles messages until Terminate.
    void Run();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

    // The error report: a message box with the error's message and the title.
    void ShowException(const std::exception& error);

private:
    void AddForm(TForm* form);
    [[noreturn]] void FailStartup(const std::exception& error);
    // The exit procedure: every way out of the program passes here.
    static void DoneApplication();

    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FDisplayOpen = false;
    bool FHandleCreated = false;
};

extern TApplication* Application;
