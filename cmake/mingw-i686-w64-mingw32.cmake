# Cross-compiling for 32-bit Windows (i686) with mingw-w64.
set(triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
