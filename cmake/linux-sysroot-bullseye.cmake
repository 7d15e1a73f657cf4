# The shipped Linux programs for x86-64 (preset linux-dist), built on x86-64: the host runs what
# is built here, so this is no cross build.
set(triplet x86_64-linux-gnu)
set(VORTELIN_SYSROOT_NAME sysroot-bullseye)
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroot.cmake)
