# The launcher's icon and logo: artwork_generator draws them at build time into a C++ source of
# RGBA pixels. Included by src/gui, since the launcher itself needs them (not only the tests).
# When cross-compiling, the generator runs through CMAKE_CROSSCOMPILING_EMULATOR.
pkg_check_modules(stb REQUIRED IMPORTED_TARGET stb)
add_executable(artwork_generator ${CMAKE_CURRENT_LIST_DIR}/artwork_generator.cpp)
target_link_libraries(artwork_generator PRIVATE PkgConfig::stb)
target_compile_features(artwork_generator PRIVATE cxx_std_20)

set(PALMSHORE_ARTWORK_FONT "${PALMSHORE_FALLBACK_FONTS}/DejaVuSans-Bold.ttf" CACHE FILEPATH
  "The bold font of the logo's lettering")
set(PALMSHORE_ARTWORK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/artwork.cpp)
add_custom_command(OUTPUT ${PALMSHORE_ARTWORK_SOURCE}
  COMMAND artwork_generator ${PALMSHORE_ARTWORK_FONT} ${PALMSHORE_ARTWORK_SOURCE}
  DEPENDS artwork_generator ${PALMSHORE_ARTWORK_FONT}
  VERBATIM)
