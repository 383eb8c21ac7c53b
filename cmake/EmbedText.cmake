# Writes a C++ source whose one function returns the bytes of a text file, so that the file is
# part of the program rather than something read from disk at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedText.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
set(body "")
set(line "")
set(count 0)
# Bytes as a brace list: a raw string literal would break on text holding its own delimiter.
string(REGEX MATCHALL ".." bytes "${content}")
foreach(byte IN LISTS bytes)
  string(APPEND line "0x${byte},")
  math(EXPR count "${count} + 1")
  if(count EQUAL 24)
    string(APPEND body "    ${line}\n")
    set(line "")
    set(count 0)
  endif()
endforeach()
if(NOT line STREQUAL "")
  string(APPEND body "    ${line}\n")
endif()
math(EXPR size "${hex_length} / 2")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.
#include <string_view>

namespace palmshore {
namespace {
constexpr unsigned char text[${size} + 1] = {
${body}    0};
}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(text), ${size}}; }

}  // namespace palmshore
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
