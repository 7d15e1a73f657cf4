#include "LaunchAction.h"

#include <exception>
#include <string>

#include "LaunchFile.h"
#include "constants.h"

namespace {
// The splash off the screen for the start; back on it if the start raises (memory ran out), as
// the program then reports that and goes on.
class OffScreen {
public:
    explicit OffScreen(LaunchServices& services) : services_(services) { services_.leave_screen(); }
    ~OffScreen()
    {
        if (std::uncaught_exceptions() > exceptions_)
            services_.return_to_screen();
    }
    OffScreen(const OffScreen&) = delete;
    OffScreen& operator=(const OffScreen&) = delete;

private:
    LaunchServices& services_;
    int exceptions_ = std::uncaught_exceptions();
};
}  // namespace

void run_launch_action(const char* launch_file_name, LaunchServices& services)
{
    {
        // The line lives only until the start: the program's end does not unwind this frame.
        const std::string line = read_first_line(launch_file_name);
        // Where the start takes a while (Linux), the click is seen at once all the same.
        const OffScreen off_screen(services);
        services.start_command(line.c_str(), kShowNoActivate);
    }
    services.end_program(kExitLaunched);
    // A services object whose end returns has broken its promise; there is no way on from here.
    std::terminate();
}
