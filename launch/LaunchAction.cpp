#include "LaunchAction.h"

#include <exception>
#include <string>

#include "LaunchFile.h"
#include "constants.h"
#include "platform.h"
#include "system.h"

namespace {
class SystemLaunchServices final : public LaunchServices {
public:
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

void run_launch_action(const char* launch_file_name, LaunchServices& services)
{
    {
        // The line lives only until the start: the program's end does not unwind this frame.
        const std::string line = read_first_line(launch_file_name);
        services.start_command(line.c_str(), kShowNoActivate);
    }
    services.end_program(kExitLaunched);
    // A services object whose end returns has broken its promise; there is no way on from here.
    std::terminate();
}
