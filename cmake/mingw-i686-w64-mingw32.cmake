# Cross-compiling for 32-bit Windows (i686) with mingw-w64: the deliverable, for Windows XP SP3
# and later.
set(triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(VORTELIN_WINDOWS_FLOOR "XP SP3")
set(VORTELIN_WINDOWS_NT_VERSION 5.1)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
