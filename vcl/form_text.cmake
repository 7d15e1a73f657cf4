# vcl_form_text: the text form of form descriptions (FormParser) and the writer of the binary form
# stream (FormWriter), for the form converter and the tests. The programs read the binary stream
# only, so this is no part of vcl. It needs nothing but the C++ compiler and the runtime's error
# object (a header): the converter's project for the build machine includes this file as well.
add_library(vcl_form_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FormParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormWriter.cpp)
target_include_directories(vcl_form_text PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../rtl)
