# The shipped Linux programs (preset linux-dist): compiled by the host's clang against Debian
# 11's C library and the C++ runtime of its GCC 10, in a root that scripts/setup.sh makes under
# $VORTELIN_DEPS. A program links the symbol versions of the C library it was built against, so
# built here it runs on glibc 2.31 and every later one; the C++ runtime and libgcc are linked in
# statically, and from that root too, as the host's GCC 12 ones call functions of glibc 2.32–2.36.
if(DEFINED ENV{VORTELIN_DEPS} AND NOT "$ENV{VORTELIN_DEPS}" STREQUAL "")
  set(VORTELIN_DEPS $ENV{VORTELIN_DEPS})
else()
  set(VORTELIN_DEPS /opt/vortelin-deps)
endif()
set(CMAKE_SYSROOT ${VORTELIN_DEPS}/sysroot-bullseye)
if(NOT EXISTS ${CMAKE_SYSROOT}/usr/include/c++/10)
  message(FATAL_ERROR "No Debian 11 build root in ${CMAKE_SYSROOT}: `bash scripts/setup.sh dist` makes it")
endif()

# The clang driver finds the root's GCC 10 (start files, libstdc++, libgcc) by itself.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_ASM_COMPILER_TARGET x86_64-linux-gnu)

# Libraries and headers from the root only; programs (python3, djpeg, valgrind) from the host,
# which runs what is built here.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${CMAKE_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_SYSROOT}/usr/lib/x86_64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig)
