# Shared by the mingw-w64 toolchain files, which set `triplet`, CMAKE_SYSTEM_PROCESSOR,
# VORTELIN_WINDOWS_FLOOR and VORTELIN_WINDOWS_NT_VERSION first.
# The thread model whose runtime imports nothing newer than Windows XP. Up to GCC 12 that is
# the win32 model, whose C++ runtime needs no thread library (Debian 12's posix model links
# mingw-w64 10's winpthread, which imports GetTickCount64 and took 26 KB of the 32-bit
# executable). From GCC 13 on, the win32 model's threads are built on Vista's API: libgcc's
# gthr-win32.o, which libstdc++'s exception pool and static-local guards call, imports
# GetThreadId, and its gthr-win32-cond.o InitializeConditionVariable and the other condition
# variable calls. The posix model's winpthread of mingw-w64 12 (Debian 13) keeps to XP's API.
# scripts/setup.sh installs both models and decides the same way.
set(CMAKE_SYSTEM_NAME Windows)
execute_process(COMMAND ${triplet}-gcc-win32 -dumpversion OUTPUT_VARIABLE gcc_version
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
# Debian's compilers say "12-win32".
string(REGEX MATCH "^[0-9]+" gcc_version "${gcc_version}")
if(gcc_version VERSION_LESS 13)
  set(VORTELIN_MINGW_THREADS win32)
else()
  set(VORTELIN_MINGW_THREADS posix)
endif()
set(CMAKE_C_COMPILER ${triplet}-gcc-${VORTELIN_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${triplet}-g++-${VORTELIN_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
# The oldest Windows the build runs on, as its NT version in the PE header. The loader refuses
# a program whose subsystem version is above the running system's; the operating-system
# version says the same to tools that read it.
string(REPLACE "." ";" nt_version "${VORTELIN_WINDOWS_NT_VERSION}")
list(GET nt_version 0 nt_major)
list(GET nt_version 1 nt_minor)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--major-os-version,${nt_major},--minor-os-version,${nt_minor}")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,--major-subsystem-version,${nt_major},--minor-subsystem-version,${nt_minor}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
# The libraries scripts/setup.sh builds for the target live under $VORTELIN_DEPS, with the
# same default there and here. Appended, so that a prefix given with -DCMAKE_FIND_ROOT_PATH
# stays visible.
if(DEFINED ENV{VORTELIN_DEPS} AND NOT "$ENV{VORTELIN_DEPS}" STREQUAL "")
  set(VORTELIN_DEPS $ENV{VORTELIN_DEPS})
else()
  set(VORTELIN_DEPS /opt/vortelin-deps)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${VORTELIN_DEPS}/${triplet} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
