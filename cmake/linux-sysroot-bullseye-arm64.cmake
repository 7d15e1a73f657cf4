# The shipped Linux programs for arm64 (preset linux-arm64), cross-built here against an arm64
# Debian 11 root. The host's linker links x86 only, so LLVM's links them; the tests run them
# under qemu's user-mode emulation with the root as the programs' file system for libraries
# (tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)
set(VORTELIN_SYSROOT_NAME sysroot-bullseye-arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-sysroot.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=lld)
# The host's GNU strip knows x86 files only: an aarch64 program it "strips" keeps sections that
# newer lintian calls unstripped. LLVM's strip knows every target clang builds for.
find_program(CMAKE_STRIP NAMES llvm-strip REQUIRED)
find_program(VORTELIN_QEMU qemu-aarch64-static qemu-aarch64)
if(VORTELIN_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORTELIN_QEMU} -L ${CMAKE_SYSROOT})
endif()
