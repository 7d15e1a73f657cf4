// Shows the message box the error report should look like, for screenshots to compare with:
//   reference_message_box <text> <caption>

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    MessageBoxA(nullptr, argv[1], argv[2], MB_OK | MB_ICONSTOP);
    return 0;
}
