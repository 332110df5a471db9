# Turns PNG files into one C++ source file holding their bytes.
# Run as: cmake -DOUTPUT=<file.cpp> -DINPUTS=<a.png;b.png;...> -P embedResources.cmake
# The generated table is read through source/ui/resources.h.

set(body "// Generated from the PNG files in resources/; do not edit.\n#include <cstddef>\n\n")
string(APPEND body "namespace qel::embedded {\n\nstruct Resource {\n    const char* name;\n")
string(APPEND body "    const unsigned char* data;\n    std::size_t size;\n};\n\n")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the array into lines of 16 bytes.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "static const unsigned char data${index}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND table "    {\"${name}\", data${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "extern const Resource resources[];\nextern const std::size_t resourceCount;\n\n")
string(APPEND body "const Resource resources[] = {\n${table}    {nullptr, nullptr, 0},\n};\n")
string(APPEND body "const std::size_t resourceCount = ${index};\n\n}  // namespace qel::embedded\n")

# Only touch the output when it changes, so that a re-run does not rebuild.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL body)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${body}")
