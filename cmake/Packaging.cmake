# The packages, one CPack preset each (CMakePresets.json): a ZIP for each Windows build, a .deb
# and a .tar.gz for Linux. CPack installs stripped into a staging folder first; the staging
# script (cpack-stage.cmake) then gives every file the commit's time, so that two builds of one
# commit give the same bytes; cpack-generator.cmake sets what differs between generators.

install_common_files()

set(CPACK_PACKAGE_NAME vortelin)
set(CPACK_PACKAGE_VENDOR "SARVONIK s.r.o.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "splash launchers that start the command a text file names")
set(CPACK_PACKAGE_DESCRIPTION [[
Two small launchers, vortelin-start and sarvonik-start, show the VORTELIN 2.0
splash picture in the middle of the screen. A left click starts the command
written on the first line of vortelin.ini or sarvonik.ini in the working
directory, and the launcher ends.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-stage.cmake)
set(CPACK_VORTELIN_SOURCE_DATE_EPOCH ${VORTELIN_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME vortelin-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME vortelin-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME vortelin-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORTELIN_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The architecture is the programs', not the build machine's (which CPack would take).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VORTELIN_DEBIAN_ARCHITECTURE})
  # The libraries' packages and their oldest versions come from the root the programs are linked
  # against (the build machine's own system without one): cpack-stage.cmake runs dpkg-shlibdeps
  # there on the staged programs (shlibdeps-in-root.sh). CPack's own call would read this
  # machine's libraries and symbols files, and state its newer C library as the floor.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_VORTELIN_SHLIBDEPS ${CMAKE_CURRENT_LIST_DIR}/shlibdeps-in-root.sh)
  set(CPACK_VORTELIN_LINK_ROOT "${CMAKE_SYSROOT}")
  # Beside the libraries dpkg-shlibdeps finds: fontconfig and FreeType, which the error report
  # loads when it is first shown (platform/x11/fonts.cpp) and does without, in the server's
  # fixed font; and xdg-open, which the example launch files call.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libfontconfig1, libfreetype6, xdg-utils")
  # The desktop entries' launch files, the examples, kept as the administrator edits them.
  get_property(launch_files GLOBAL PROPERTY VORTELIN_LAUNCH_FILES)
  set(conffiles ${CMAKE_BINARY_DIR}/install-generated/debian/conffiles)
  list(TRANSFORM launch_files PREPEND ${VORTELIN_LAUNCH_DIR}/ OUTPUT_VARIABLE paths)
  list(JOIN paths "\n" paths)
  file(WRITE ${conffiles} "${paths}\n")
  set(CPACK_VORTELIN_LAUNCH_FILES ${launch_files})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${conffiles})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_VORTELIN_LAUNCH_DIR ${VORTELIN_LAUNCH_DIR})
  set(CPACK_VORTELIN_EXAMPLES ${CMAKE_BINARY_DIR}/install-generated/examples)
endif()

include(CPack)
