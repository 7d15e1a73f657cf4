# Writes a C++ source that holds a file's bytes as `const std::string_view <NAME>`, so that tests
# carry their fixtures with them wherever they run (under wine, too).
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<identifier> -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "#include <string_view>\nnamespace {\nconst char bytes[] = {\n${bytes}0};\n}\n"
  "extern const std::string_view ${NAME}(bytes, sizeof bytes - 1);\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
