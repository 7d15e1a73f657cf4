#include "Unit1.h"

#include "LaunchAction.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    PublishField("Image1", Image1);
    PublishField("Button1", Button1);
    PublishMethod("Button1Click", &TForm1::Button1Click);
}

// Starts the command the launch file names and ends the program; an unreadable file raises
// its I/O error, which the error report shows.
void TForm1::Button1Click(TObject* /*Sender*/) { run_launch_action(LAUNCH_FILE_NAME); }
