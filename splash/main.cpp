// The splash launcher: shows the splash picture until it is clicked or closed.

#include "Forms.h"
#include "Unit1.h"
#include "constants.h"
#include "system.h"

int main()
{
    Application->Initialize();
    Application->Title = "VORTELIN 2.0";
    Application->CreateForm(&Form1);
    Application->Run();
    Halt(kExitClosed);
}
