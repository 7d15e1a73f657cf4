#pragma once
// The launch action: what a click on the splash does.

// What the action needs of the system; replaced by a recording fake in tests.
class LaunchServices {
public:
    // Takes the splash off the screen before the start, where the system does that.
    virtual void leave_screen() = 0;
    // Puts it back when the start raised instead, as the program then goes on.
    virtual void return_to_screen() = 0;
    // Starts the command line; the outcome is not looked at.
    virtual void start_command(const char* command_line, int show_state) = 0;
    // Does the program's shutdown work and ends the process.
    [[noreturn]] virtual void end_program(int status) = 0;

protected:
    ~LaunchServices() = default;
};

// The real services: the platform's screen and command start, and Halt.
LaunchServices& system_launch_services();

// Reads the first line of the launch file, takes the splash off the screen, starts the line with
// kShowNoActivate and ends the program with kExitLaunched, started or not. An unreadable file
// raises EInOutError instead; then nothing is started and the program goes on.
[[noreturn]] void run_launch_action(const char* launch_file_name,
                                    LaunchServices& services = system_launch_services());
