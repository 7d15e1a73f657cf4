# One call per deliverable: the same sources, built with that deliverable's constants.
#
#   add_splash_deliverable(NAME LAUNCH_FILE <file> CLIENT_WIDTH <px> IMAGE_HEIGHT <px>)
#
# The window description (splash/Unit1.dfm.in) gets the two sizes and the splash picture filled
# in and is linked into the executable with the icon: as Windows resources, or as linked-in data.

set(SPLASH_DIR ${CMAKE_CURRENT_LIST_DIR}/../splash)
set(ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR}/../assets)

# The picture as the form reader's binary property: the graphic's class name, length-prefixed,
# then the graphic's own data, in hex lines as the form syntax writes them.
function(_splash_picture_data out_var)
  file(READ ${ASSETS_DIR}/splash.jpg jpeg HEX)
  string(TOUPPER "0A54${jpeg}" hex)           # 0A = length of "TJPEGImage", 54 = 'T'
  string(REPLACE "0A54" "0A544A504547496D616765" hex "${hex}")
  string(LENGTH "${hex}" len)
  set(lines "")
  set(pos 0)
  while(pos LESS len)
    string(SUBSTRING "${hex}" ${pos} 64 line)
    string(APPEND lines "\n      ${line}")
    math(EXPR pos "${pos} + 64")
  endwhile()
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

function(add_splash_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LAUNCH_FILE;CLIENT_WIDTH;IMAGE_HEIGHT" "")
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${name}-generated)

  set(CLIENT_WIDTH ${arg_CLIENT_WIDTH})
  set(IMAGE_HEIGHT ${arg_IMAGE_HEIGHT})
  _splash_picture_data(PICTURE_DATA)
  configure_file(${SPLASH_DIR}/Unit1.dfm.in ${gen}/Unit1.dfm @ONLY)

  set(ICON_FILE ${ASSETS_DIR}/icon.ico)
  set(FORM_FILE ${gen}/Unit1.dfm)
  if(WIN32)
    # The version resource: the project's version, four fields as Windows shows them.
    set(DELIVERABLE ${name})
    set(FILE_DESCRIPTION "VORTELIN 2.0 splash launcher, starts the first line of ${arg_LAUNCH_FILE}")
    set(VERSION_FIELDS "")
    foreach(part MAJOR MINOR PATCH TWEAK)
      set(field "${PROJECT_VERSION_${part}}")
      if(field STREQUAL "")
        set(field 0)
      endif()
      list(APPEND VERSION_FIELDS ${field})
    endforeach()
    list(JOIN VERSION_FIELDS "," VERSION_FIELDS)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources.rc.in ${gen}/resources.rc @ONLY)
    set(resources ${gen}/resources.rc)
  else()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resources.S.in ${gen}/resources.S @ONLY)
    set(resources ${gen}/resources.S)
  endif()
  set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS
    ${gen}/Unit1.dfm ${ICON_FILE})

  add_executable(${name} WIN32 ${SPLASH_DIR}/main.cpp ${SPLASH_DIR}/Unit1.cpp ${resources})
  target_include_directories(${name} PRIVATE ${SPLASH_DIR})
  target_compile_definitions(${name} PRIVATE LAUNCH_FILE_NAME="${arg_LAUNCH_FILE}")
  target_link_libraries(${name} PRIVATE vcl launch)
  if(NOT WIN32)
    # The C++ runtime linked in: loading and relocating the shared one cost more start-up time
    # and memory than the parts of it the program uses.
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install_deliverable(${name} ${arg_LAUNCH_FILE})
endfunction()
