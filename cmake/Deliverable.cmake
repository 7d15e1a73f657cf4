# One call per deliverable: the same sources, built with that deliverable's constants.
#
#   add_splash_deliverable(NAME LAUNCH_FILE <file> CLIENT_WIDTH <px> IMAGE_HEIGHT <px>)
#
# The window description (splash/Unit1.dfm.in) gets the two sizes and the splash picture filled
# in (cmake/form_description.cmake, at build time), is converted from that text into the binary
# form stream (cmake/FormConverter.cmake), and the stream is linked into the executable with the
# icon: as Windows resources, with the application manifest, or as linked-in data.

set(SPLASH_DIR ${CMAKE_CURRENT_LIST_DIR}/../splash)
set(ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR}/../assets)

if(WIN32)
  # The project's version in four fields, as Windows shows it.
  set(version_fields "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(field "${PROJECT_VERSION_${part}}")
    if(field STREQUAL "")
      set(field 0)
    endif()
    list(APPEND version_fields ${field})
  endforeach()
  list(JOIN version_fields "," WINDOWS_VERSION_FIELDS)
  list(JOIN version_fields "." MANIFEST_VERSION)
  # One application manifest for every deliverable: what they declare of themselves does not
  # differ. The black-box cases' reference message box carries it too.
  # Its comments stay in the source: in the executables they are bytes nobody reads.
  set(SPLASH_MANIFEST ${CMAKE_BINARY_DIR}/application.manifest)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/application.manifest.in manifest)
  string(REGEX REPLACE "[ ]*<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
  string(REGEX REPLACE "\n[ ]*\n" "\n" manifest "${manifest}")
  file(CONFIGURE OUTPUT ${SPLASH_MANIFEST} CONTENT "${manifest}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/application.manifest.in)
endif()

function(add_splash_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LAUNCH_FILE;CLIENT_WIDTH;IMAGE_HEIGHT" "")
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${name}-generated)

  # Made at build time, so that a changed picture or template reaches the executables.
  add_custom_command(OUTPUT ${gen}/Unit1.dfm
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${SPLASH_DIR}/Unit1.dfm.in -DPICTURE=${ASSETS_DIR}/splash.jpg
            -DOUTPUT=${gen}/Unit1.dfm -DCLIENT_WIDTH=${arg_CLIENT_WIDTH} -DIMAGE_HEIGHT=${arg_IMAGE_HEIGHT}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/form_description.cmake
    DEPENDS ${SPLASH_DIR}/Unit1.dfm.in ${ASSETS_DIR}/splash.jpg
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/form_description.cmake
    VERBATIM)
  add_custom_command(OUTPUT ${gen}/Unit1.bin
    COMMAND ${FORM_CONVERTER} ${gen}/Unit1.dfm ${gen}/Unit1.bin
    DEPENDS ${gen}/Unit1.dfm ${FORM_CONVERTER_DEPENDS}
    VERBATIM)

  set(ICON_FILE ${ASSETS_DIR}/icon.ico)
  set(FORM_FILE ${gen}/Unit1.bin)
  if(WIN32)
    set(DELIVERABLE ${name})
    set(FILE_DESCRIPTION "VORTELIN 2.0 splash launcher, starts the first line of ${arg_LAUNCH_FILE}")
    set(VERSION_FIELDS ${WINDOWS_VERSION_FIELDS})
    set(MANIFEST_FILE ${SPLASH_MANIFEST})
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources.rc.in ${gen}/resources.rc @ONLY)
    set(resources ${gen}/resources.rc)
  else()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources.S.in ${gen}/resources.S @ONLY)
    set(resources ${gen}/resources.S)
    # Data only, so no debug information: clang's assembler would write the build folder's
    # absolute path into it (it maps no file prefixes), and two builds would differ.
    set_property(SOURCE ${resources} APPEND PROPERTY COMPILE_OPTIONS -g0)
  endif()
  set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS
    ${FORM_FILE} ${ICON_FILE} ${MANIFEST_FILE})

  add_executable(${name} WIN32 ${SPLASH_DIR}/main.cpp ${SPLASH_DIR}/Unit1.cpp ${resources} ${FORM_FILE})
  target_include_directories(${name} PRIVATE ${SPLASH_DIR})
  target_compile_definitions(${name} PRIVATE LAUNCH_FILE_NAME="${arg_LAUNCH_FILE}")
  target_link_libraries(${name} PRIVATE vcl launch_services)
  if(WIN32)
    target_link_libraries(${name} PRIVATE platform_terminate)
  else()
    # The C++ runtime linked in: loading and relocating the shared one cost more start-up time
    # and memory than the parts of it the program uses.
    # --as-needed: the shared libm the compiler driver adds is left out once nothing needs it.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed)
  endif()
  set_target_properties(${name} PROPERTIES
    SPLASH_RESOURCES ${resources} SPLASH_RESOURCE_DEPENDS "${FORM_FILE};${ICON_FILE};${MANIFEST_FILE}")
  install_deliverable(${name} ${arg_LAUNCH_FILE})
endfunction()

# The resource source of a deliverable added before, for a test that links what the program links.
# Source properties belong to a directory, so the caller's directory learns its dependencies too.
#
#   splash_resources(<deliverable> <out_var>)
function(splash_resources name out_var)
  get_target_property(resources ${name} SPLASH_RESOURCES)
  get_target_property(depends ${name} SPLASH_RESOURCE_DEPENDS)
  set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS ${depends})
  set(${out_var} ${resources} PARENT_SCOPE)
endfunction()
