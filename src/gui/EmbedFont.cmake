# Writes a C++ source whose one function returns the bytes of a font file, so that the font is part
# of the program rather than something looked for at run time.
#   cmake -DINPUT=<font.ttf> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedFont.cmake
# The bytes go into string literals of hexadecimal escapes, which compilers read far faster than a
# brace list of numbers; 32 bytes per line.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REPEAT "[0-9a-f]" 64 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" content "${content}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" content "${content}")
string(REPLACE "\n" "\"\n    \"" content "${content}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.
#include \"gui/embedded_fonts.h\"

namespace palmshore::embedded_fonts {
namespace {
const char bytes[${size} + 1] =
    \"${content}\";
}  // namespace

std::span<const unsigned char> ${FUNCTION}() { return {reinterpret_cast<const unsigned char*>(bytes), ${size}}; }

}  // namespace palmshore::embedded_fonts
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
