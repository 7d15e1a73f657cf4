# Shared by the toolchain files of the shipped Linux programs, which set `triplet` and
# VORTELIN_SYSROOT_NAME first (and CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR for a processor
# other than the host's): compiled by the host's clang against Debian 11's C library and the C++
# runtime of its GCC 10, in a root that scripts/setup.sh makes under $VORTELIN_DEPS. A program
# links the symbol versions of the C library it was built against, so built here it runs on
# glibc 2.31 and every later one; the C++ runtime and libgcc are linked in statically, and from
# that root too, as the host's GCC 12 ones call functions of glibc 2.32–2.36.
if(DEFINED ENV{VORTELIN_DEPS} AND NOT "$ENV{VORTELIN_DEPS}" STREQUAL "")
  set(VORTELIN_DEPS $ENV{VORTELIN_DEPS})
else()
  set(VORTELIN_DEPS /opt/vortelin-deps)
endif()
set(CMAKE_SYSROOT ${VORTELIN_DEPS}/${VORTELIN_SYSROOT_NAME})
if(NOT EXISTS ${CMAKE_SYSROOT}/usr/include/c++/10)
  message(FATAL_ERROR "No Debian 11 build root in ${CMAKE_SYSROOT}: `bash scripts/setup.sh dist` "
                      "(x86-64) or `bash scripts/setup.sh arm64` makes it")
endif()

# The clang driver finds the root's GCC 10 (start files, libstdc++, libgcc) by itself.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${triplet})
set(CMAKE_CXX_COMPILER_TARGET ${triplet})
set(CMAKE_ASM_COMPILER_TARGET ${triplet})

# Libraries and headers from the root only; programs (python3, djpeg, valgrind) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_SYSROOT}/usr/lib/${triplet}/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
