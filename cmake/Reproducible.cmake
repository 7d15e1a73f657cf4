# Two builds of one commit in different folders give the same bytes: no folder name in the
# debug information or in __FILE__, no link time in the PE header, deterministic archives.
# The time that does go into generated files is the commit's (see SOURCE_DATE_EPOCH in
# cmake/Install.cmake); scripts/check-reproducible.sh builds twice and compares.

# The build folder lies inside the source folder, so it is mapped last, which wins. At the
# link too: with link-time optimisation the code, and its debug information, is made there.
set(prefix_maps
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
  -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
add_compile_options(${prefix_maps})
add_link_options(${prefix_maps})

if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# ar's D mode: no time stamps, owners or modes in static libraries.
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# strip writes the time into a PE header it rewrites (SOURCE_DATE_EPOCH if set, else now);
# `cmake --install --strip` and CPack use this wrapper, which has it write 0, as the linker does.
if(WIN32 AND CMAKE_STRIP)
  set(strip_wrapper ${PROJECT_BINARY_DIR}/strip-keeping-no-time)
  file(WRITE ${strip_wrapper} "#!/bin/sh\nSOURCE_DATE_EPOCH=0 exec '$CACHE{CMAKE_STRIP}' \"$@\"\n")
  file(CHMOD ${strip_wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_STRIP ${strip_wrapper})
endif()
