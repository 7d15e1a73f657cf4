# What `cmake --install` puts where, and what the packages carry.
#
# Windows:  bin/<program>.exe, examples/<launch file> and LAUNCH-FILE.txt, README.md, LICENSE.txt
# Linux:    bin/<program>, share/applications/<program>.desktop, share/icons/hicolor/NxN/apps,
#           share/man/man1/<program>.1.gz, share/doc/vortelin/ (README, copyright, changelog,
#           examples/)
# Install with --strip (the packages strip themselves).

set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
# The folder the desktop entries start the programs in, where they read their launch files.
set(VORTELIN_LAUNCH_DIR /etc/vortelin CACHE PATH "Working directory of the desktop entries")
set(VORTELIN_MAINTAINER "VORTELIN maintainers <maintainers@vortelin.invalid>")

if(WIN32)
  set(EXAMPLES_DESTINATION examples)
  set(DOC_DESTINATION .)
else()
  set(EXAMPLES_DESTINATION share/doc/vortelin/examples)
  set(DOC_DESTINATION share/doc/vortelin)
endif()

# The time every generated file carries: that of the commit, unless SOURCE_DATE_EPOCH says.
# It is exported so that the dates written below (string(TIMESTAMP)) are that time too.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VORTELIN_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE VORTELIN_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR VORTELIN_SOURCE_DATE_EPOCH STREQUAL "")
    set(VORTELIN_SOURCE_DATE_EPOCH 0)
  endif()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${VORTELIN_SOURCE_DATE_EPOCH})

# The Debian architecture of the Linux programs, which names the .deb (its tests need it too).
if(NOT WIN32)
  set(debian_architectures x86_64=amd64 aarch64=arm64)
  set(VORTELIN_DEBIAN_ARCHITECTURE "")
  foreach(pair IN LISTS debian_architectures)
    if(pair MATCHES "^${CMAKE_SYSTEM_PROCESSOR}=(.*)")
      set(VORTELIN_DEBIAN_ARCHITECTURE ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT VORTELIN_DEBIAN_ARCHITECTURE)
    message(FATAL_ERROR "No Debian architecture known for the processor ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()

find_program(GZIP gzip REQUIRED)
set(install_gen ${CMAKE_BINARY_DIR}/install-generated)

# A file compressed the reproducible way: no name, no time stamp.
function(_gzip_file input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
endfunction()

# Per deliverable: the program, its example launch file, and on Linux its desktop entry and
# man page.
function(install_deliverable name launch_file)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY VORTELIN_LAUNCH_FILES ${launch_file})
  set_property(GLOBAL APPEND PROPERTY VORTELIN_DELIVERABLES ${name}:${launch_file})

  # The example opens the launch file itself in an editor.
  if(WIN32)
    _write_text(${install_gen}/examples/${launch_file} "notepad.exe ${launch_file}\n")
  else()
    _write_text(${install_gen}/examples/${launch_file} "xdg-open ${launch_file}\n")
  endif()
  install(FILES ${install_gen}/examples/${launch_file} DESTINATION ${EXAMPLES_DESTINATION})
  if(WIN32)
    return()
  endif()

  set(DELIVERABLE ${name})
  string(TOUPPER ${name} DELIVERABLE_UPPER)
  set(LAUNCH_FILE ${launch_file})
  set(LAUNCH_DIR ${VORTELIN_LAUNCH_DIR})
  string(TIMESTAMP MAN_DATE "%Y-%m-%d" UTC)
  configure_file(${PACKAGING_DIR}/vortelin.desktop.in ${install_gen}/${name}.desktop @ONLY)
  configure_file(${PACKAGING_DIR}/launcher.1.in ${install_gen}/${name}.1 @ONLY)
  _gzip_file(${install_gen}/${name}.1 ${install_gen}/${name}.1.gz)
  add_custom_target(${name}-manual ALL DEPENDS ${install_gen}/${name}.1.gz)
  install(FILES ${install_gen}/${name}.desktop DESTINATION share/applications)
  install(FILES ${install_gen}/${name}.1.gz DESTINATION share/man/man1)
endfunction()

# Shared by all deliverables: the line rules beside the examples, the README and the license;
# on Linux the icons, made from the Windows icon, Debian's copyright file and changelog.
function(install_common_files)
  file(READ ${PACKAGING_DIR}/launch-file.txt launch_rules)
  _write_text(${install_gen}/examples/LAUNCH-FILE.txt "${launch_rules}")
  install(FILES ${install_gen}/examples/LAUNCH-FILE.txt DESTINATION ${EXAMPLES_DESTINATION})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${DOC_DESTINATION})
  if(WIN32)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    _write_text(${install_gen}/LICENSE.txt "${license}")
    install(FILES ${install_gen}/LICENSE.txt DESTINATION .)
    return()
  endif()

  find_program(ICOTOOL icotool REQUIRED)
  set(icons "")
  foreach(size 16 32 48)
    set(png ${install_gen}/icons/${size}x${size}/vortelin.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${ICOTOOL} -x -w ${size} -o ${png} ${ASSETS_DIR}/icon.ico
      DEPENDS ${ASSETS_DIR}/icon.ico VERBATIM)
    list(APPEND icons ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()

  # The license without its heading, indented as the copyright format wants it.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
  list(REMOVE_AT license_lines 0)
  set(LICENSE_BODY "")
  foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
      string(APPEND LICENSE_BODY " .\n")
    else()
      string(APPEND LICENSE_BODY " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "^ \\.\n" "" LICENSE_BODY "${LICENSE_BODY}")
  string(REGEX REPLACE "\n$" "" LICENSE_BODY "${LICENSE_BODY}")
  configure_file(${PACKAGING_DIR}/copyright.in ${install_gen}/copyright @ONLY)

  set(MAINTAINER "${VORTELIN_MAINTAINER}")
  string(TIMESTAMP CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PACKAGING_DIR}/changelog.in ${install_gen}/changelog @ONLY)
  _gzip_file(${install_gen}/changelog ${install_gen}/changelog.gz)
  add_custom_target(linux-desktop-files ALL DEPENDS ${icons} ${install_gen}/changelog.gz)
  install(FILES ${install_gen}/copyright ${install_gen}/changelog.gz DESTINATION ${DOC_DESTINATION})
endfunction()

# Text files in the target's line ends.
function(_write_text path text)
  if(WIN32)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${path} "${text}")
endfunction()
