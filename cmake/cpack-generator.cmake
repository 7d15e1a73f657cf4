# Read by CPack once per generator, before it packs.

# The archives' own time stamps (ar and gzip headers, control files) are the commit's time.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VORTELIN_SOURCE_DATE_EPOCH})

# The .deb installs under /usr; the .tar.gz unpacks to a folder that can be moved anywhere.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
