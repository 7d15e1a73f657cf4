#pragma once
// Keeping the launcher's open files from the program it starts.

namespace platform::posix {

// The first descriptor that is the launcher's own: 0, 1 and 2 are the standard streams, which the
// started program gets.
constexpr int kFirstOwnDescriptor = 3;

// The most descriptors a process can hold unless the administrator raised the kernel's ceiling
// (fs.nr_open, 1,048,576 by default): the end of the search where nothing lists them.
constexpr int kDescriptorCeiling = 1 << 20;

// Marks every descriptor from kFirstOwnDescriptor up close-on-exec, so that a program started
// next gets none of them: the display connection, whose end the server sees only once no process
// holds it, or any file the launcher's caller left open.
void close_descriptors_on_exec();

// The way without the kernel's help or /proc: every descriptor from kFirstOwnDescriptor below
// `end` that is open is marked.
void mark_open_descriptors_below(int end);

}  // namespace platform::posix
