# Shared by the mingw-w64 toolchain files, which set `triplet`, CMAKE_SYSTEM_PROCESSOR,
# VORTELIN_WINDOWS_FLOOR and VORTELIN_WINDOWS_NT_VERSION first.
# The compilers of the win32 thread model: their C++ runtime needs no thread library. The
# posix model's winpthread imports GetTickCount64, which Windows XP lacks, and took 26 KB
# of the 32-bit executable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${triplet}-gcc-win32)
set(CMAKE_CXX_COMPILER ${triplet}-g++-win32)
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
