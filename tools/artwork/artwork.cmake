# The launcher's icon and logo: artwork_generator draws them at build time into a C++ source of
# RGBA pixels. Included by src/gui, since the launcher itself needs them (not only the tests).
# When cross-compiling, the generator runs through CMAKE_CROSSCOMPILING_EMULATOR.
if(CMAKE_CROSSCOMPILING)
  # A cross build runs the generator on the machine that builds, so it is compiled for that machine
  # with its own compiler and Debian's stb: the artwork is then the Linux build's, pixel for pixel.
  find_program(PALMSHORE_HOST_CXX NAMES c++ g++ REQUIRED)
  execute_process(COMMAND pkg-config --cflags --libs stb OUTPUT_VARIABLE stb_flags
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(stb_flags UNIX_COMMAND "${stb_flags}")
  set(artwork_generator ${CMAKE_CURRENT_BINARY_DIR}/artwork_generator_host)
  add_custom_command(OUTPUT ${artwork_generator}
    COMMAND ${PALMSHORE_HOST_CXX} -std=c++20 -O2 ${CMAKE_CURRENT_LIST_DIR}/artwork_generator.cpp ${stb_flags}
            -o ${artwork_generator}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/artwork_generator.cpp
    VERBATIM)
else()
  # A native Windows build names stb in cmake/WindowsDependencies.cmake.
  if(NOT TARGET PkgConfig::stb)
    pkg_check_modules(stb REQUIRED IMPORTED_TARGET stb)
  endif()
  add_executable(artwork_generator ${CMAKE_CURRENT_LIST_DIR}/artwork_generator.cpp)
  target_link_libraries(artwork_generator PRIVATE PkgConfig::stb)
  target_compile_features(artwork_generator PRIVATE cxx_std_20)
  set(artwork_generator artwork_generator)
endif()

set(PALMSHORE_ARTWORK_FONT "${PALMSHORE_FALLBACK_FONTS}/DejaVuSans-Bold.ttf" CACHE FILEPATH
  "The bold font of the logo's lettering")
set(PALMSHORE_ARTWORK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/artwork.cpp)
add_custom_command(OUTPUT ${PALMSHORE_ARTWORK_SOURCE}
  COMMAND ${artwork_generator} ${PALMSHORE_ARTWORK_FONT} ${PALMSHORE_ARTWORK_SOURCE}
  DEPENDS ${artwork_generator} ${PALMSHORE_ARTWORK_FONT}
  VERBATIM)
