# Writes OUTPUT, a source that holds each file of FILES (a ;-list) as a
# byte array named by its file name, so the program carries the texts
# byte for byte.
set(body "// Made by embed_builtin.cmake from desktop/kbdesign/builtin.\n#include <cstddef>\n\n")
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME_WE)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "extern const unsigned char kBuiltin_${name}[] = {${bytes}};\n")
  string(APPEND body "extern const size_t kBuiltin_${name}_size = ${size};\n")
endforeach()
file(WRITE ${OUTPUT} "${body}")
