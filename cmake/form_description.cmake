# Writes a deliverable's window description: the template with its two sizes and the splash
# picture filled in. Run at build time, so a changed picture or template is picked up.
#   cmake -DTEMPLATE=<Unit1.dfm.in> -DPICTURE=<jpeg> -DOUTPUT=<Unit1.dfm>
#         -DCLIENT_WIDTH=<px> -DIMAGE_HEIGHT=<px> -P form_description.cmake
#
# The picture is the form reader's binary property: the graphic's class name, length-prefixed,
# then the graphic's own data, in hex lines of 32 bytes as the form syntax writes them.
set(class_name "TJPEGImage")
string(LENGTH "${class_name}" class_length)
string(HEX "${class_name}" class_hex)
math(EXPR class_length_hex "${class_length}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" class_length_hex "${class_length_hex}")
if(class_length LESS 16)
  set(class_length_hex "0${class_length_hex}")
endif()
file(READ "${PICTURE}" jpeg HEX)
string(TOUPPER "${class_length_hex}${class_hex}${jpeg}" hex)

string(LENGTH "${hex}" len)
set(PICTURE_DATA "")
set(pos 0)
while(pos LESS len)
  string(SUBSTRING "${hex}" ${pos} 64 line)
  string(APPEND PICTURE_DATA "\n      ${line}")
  math(EXPR pos "${pos} + 64")
endwhile()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
# configure_file leaves an unchanged file as it was; the build must see it as made now.
file(TOUCH_NOCREATE "${OUTPUT}")
