#pragma once
// Ending the program: the exit procedures run, most recently added first, then the process ends.

using ExitProc = void (*)();

// Adds a procedure to run on every way out of the program through Halt.
void AddExitProc(ExitProc proc);

// Runs the exit procedures, flushes the standard streams and ends the process with the status.
[[noreturn]] void Halt(int status);
