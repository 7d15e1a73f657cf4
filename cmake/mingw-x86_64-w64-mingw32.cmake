# Cross-compiling for 64-bit Windows (x86_64) with mingw-w64, for Windows Vista and later.
set(triplet x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VORTELIN_WINDOWS_FLOOR "Vista")
set(VORTELIN_WINDOWS_NT_VERSION 6.0)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
