# The form converter (tools/convert_form), which the build runs on the build machine to turn each
# window description into its binary form stream. Sets, for the custom commands that run it:
#   FORM_CONVERTER          the program
#   FORM_CONVERTER_DEPENDS  what such a command depends on, so that a changed converter runs again
#
# A native build has it as one of its targets. A cross build cannot run what it builds, so the
# converter is a project of its own, configured and built with the build machine's compiler (no
# toolchain file) in a folder of the build tree.
if(NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/convert_form ${PROJECT_BINARY_DIR}/tools/convert_form)
  set(FORM_CONVERTER $<TARGET_FILE:convert_form>)
  set(FORM_CONVERTER_DEPENDS convert_form)
  return()
endif()

include(ExternalProject)
set(host_tools ${PROJECT_BINARY_DIR}/host-tools)
set(FORM_CONVERTER ${host_tools}/convert_form/convert_form${CMAKE_HOST_EXECUTABLE_SUFFIX})
ExternalProject_Add(convert_form_host
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/convert_form
  PREFIX ${host_tools}
  BINARY_DIR ${host_tools}/convert_form
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  # The sub-build's own dependency check decides what to remake, every time.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${FORM_CONVERTER})
set(FORM_CONVERTER_DEPENDS convert_form_host ${FORM_CONVERTER})
