#include <cctype>
#include <cstdio>
#include <new>

#include "ErrorReport.h"
#include "Forms.h"
#include "Screen.h"
#include "constants.h"
#include "sysutils.h"
#include "system.h"

void TApplication::Initialize()
{
    platform::prepare_process();
    try {
        platform::open_display();
    } catch (const std::exception& error) {
        // Without a display there is no way to show the report.
        // fputs, not printf: the formatting engine would be linked for this line alone.
        std::fputs((ErrorReportText(error) + "\n").c_str(), stderr);
        Halt(kExitFailed);
    }
    FDisplayOpen = true;
    Screen->PixelsPerInch = platform::screen_dpi();
    Screen->BitsPerPixel = platform::display_bits_per_pixel();
}

void TApplication::AddForm(TForm* form)
{
    try {
        if (!FHandleCreated) {
            platform::create_application_window(Title.c_str());
            FHandleCreated = true;
        }
        // The description is stored under the form's class name in capitals.
        std::string resource = form->ClassName();
        for (char& c : resource)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string_view description = platform::find_resource(resource.c_str());
        if (description.empty())
            throw Exception("Form description " + resource + " not found");
        form->ReadDescription(description);
        form->CreateHandle();
    } catch (const std::exception& error) {
        FailStartup(error);
    }
    if (!FMainForm)
        FMainForm = form;
}

// A form that cannot be built is a fault of the build itself; the program cannot go on.
void TApplication::FailStartup(const std::exception& error)
{
    ShowException(error);
    DoneApplication();
    Halt(kExitFailed);
}

void TApplication::Run()
{
    AddExitProc(&DoneApplication);
    if (!FMainForm)
        return;
    switch (platform::startup_show_command()) {
    case kShowMaximized: FMainForm->SetWindowState(wsMaximized); break;
    case kShowMinNoActive: FMainForm->SetWindowState(wsMinimized); break;
    default: break;
    }
    FMainForm->Show();
    while (!FTerminated) {
        try {
            platform::handle_message();
        } catch (const std::exception& error) {
            ShowException(error);
        }
    }
}

void TApplication::ShowException(const std::exception& error)
{
    if (platform::Window* holder = platform::capture_window()) {
        TForm* owner = nullptr;
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* form = dynamic_cast<TForm*>(Components(i)); form && form->Handle() == holder)
                owner = form;
        if (owner)
            owner->CancelMode();
        else
            platform::release_capture();
    }
    try {
        platform::show_error_box(ErrorReportText(error).c_str(), Title.c_str());
    } catch (const std::bad_alloc&) {
        // The report itself ran out of memory: this text needs none to be made. If even that
        // box cannot be shown, the program still goes on.
        try {
            platform::show_error_box(kOutOfMemoryReport, Title.c_str());
        } catch (const std::bad_alloc&) {
        }
    }
}

void TApplication::DoneApplication()
{
    TApplication& app = *Application;
    for (int i = 0; i < app.ComponentCount(); ++i)
        if (auto* form = dynamic_cast<TForm*>(app.Components(i)))
            form->Hide();
    app.DestroyComponents();
    app.FMainForm = nullptr;
    if (app.FHandleCreated) {
        platform::destroy_application_window();
        app.FHandleCreated = false;
    }
    if (app.FDisplayOpen) {
        platform::close_display();
        app.FDisplayOpen = false;
    }
}
