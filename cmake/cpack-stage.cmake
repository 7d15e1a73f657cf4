# Run by CPack on its staging folder, before it packs it.
#
# The .deb also carries the example launch files in the desktop entries' folder (the archives
# can be unpacked anywhere, so they carry them only under examples/).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(launch_dir ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_VORTELIN_LAUNCH_DIR})
  file(MAKE_DIRECTORY ${launch_dir})
  foreach(file IN LISTS CPACK_VORTELIN_LAUNCH_FILES)
    file(COPY_FILE ${CPACK_VORTELIN_EXAMPLES}/${file} ${launch_dir}/${file})
  endforeach()

  # Its Depends, from the staged (stripped) programs, as CPack's packing step reads it after this.
  file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
  set(link_root "${CPACK_VORTELIN_LINK_ROOT}")
  if(link_root STREQUAL "")
    set(link_root /)
  endif()
  execute_process(
    COMMAND sh ${CPACK_VORTELIN_SHLIBDEPS} ${link_root} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} ${programs}
    OUTPUT_VARIABLE depends ERROR_VARIABLE told RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR depends STREQUAL "")
    message(FATAL_ERROR "dpkg-shlibdeps in ${link_root} failed (${failed}): ${told}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
  message(STATUS "Depends: ${depends}")
endif()

# Every file and folder gets the commit's time and the same permissions, whatever the clock
# and the umask of the build were.
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type d -exec chmod 0755 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -type f ! -perm -u+x -exec chmod 0644 {} +
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @${CPACK_VORTELIN_SOURCE_DATE_EPOCH} {} +
  COMMAND_ERROR_IS_FATAL ANY)
