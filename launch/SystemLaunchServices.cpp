// The launch action's services as the program uses them. Apart from the action, so that its tests,
// which bring their own, link no window system.
#include "LaunchAction.h"
#include "platform.h"
#include "system.h"

namespace {
class SystemLaunchServices final : public LaunchServices {
public:
    void leave_screen() override { platform::leave_screen_for_start(); }
    void return_to_screen() override { platform::return_to_screen_after_start(); }
    void start_command(const char* command_line, int show_state) override
    {
        platform::start_command(command_line, show_state);
    }
    [[noreturn]] void end_program(int status) override { Halt(status); }
};
}  // namespace

LaunchServices& system_launch_services()
{
    static SystemLaunchServices services;
    return services;
}
