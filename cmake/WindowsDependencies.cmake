# The libraries of the Windows build: from scripts/build-windows-deps.sh (MinGW-w64, all static)
# or from vcpkg (MSVC or clang-cl, see vcpkg.json and CMakePresets.json). Each is found through its
# own CMake package or CMake's find module and then given the name that the modules link on every
# system: the names of Debian's pkg-config files, which the Linux build uses.
#
# OpenSSL is not among them: SHA-256 and AES go through CNG (platform/crypto.h), and curl through
# Schannel.
find_package(Threads REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
find_package(liblzma CONFIG REQUIRED)
find_package(zstd CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
find_package(LibArchive REQUIRED)
find_package(GTest CONFIG)
# The window's toolkit.
find_package(SDL2 CONFIG REQUIRED)

# palmshore_windows_target(NAME LIBRARY...): an imported name that links LIBRARY....
function(palmshore_windows_target name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${name} INTERFACE ${ARGN})
endfunction()

# Header-only where Debian's headers are copied; vcpkg brings a package.
find_package(tomlplusplus CONFIG QUIET)
if(TARGET tomlplusplus::tomlplusplus)
  palmshore_windows_target(PkgConfig::tomlplusplus tomlplusplus::tomlplusplus)
else()
  find_path(PALMSHORE_TOMLPLUSPLUS_INCLUDE toml++/toml.h REQUIRED)
  palmshore_windows_target(PkgConfig::tomlplusplus)
  target_include_directories(PkgConfig::tomlplusplus INTERFACE ${PALMSHORE_TOMLPLUSPLUS_INCLUDE})
endif()

palmshore_windows_target(PkgConfig::LZMA liblzma::liblzma)
foreach(candidate zstd::libzstd_static zstd::libzstd zstd::libzstd_shared)
  if(TARGET ${candidate})
    palmshore_windows_target(PkgConfig::ZSTD ${candidate})
    break()
  endif()
endforeach()

palmshore_windows_target(PkgConfig::libcurl CURL::libcurl)
get_target_property(curl_type CURL::libcurl TYPE)
if(curl_type STREQUAL "STATIC_LIBRARY")
  target_compile_definitions(PkgConfig::libcurl INTERFACE CURL_STATICLIB)
endif()

# A static libarchive needs its own dependencies named (vcpkg's wrapper adds them itself), on the
# library itself so that the linker meets them after it.
palmshore_windows_target(PkgConfig::libarchive LibArchive::LibArchive)
if(LibArchive_LIBRARY MATCHES "\\.a$" AND NOT LibArchive_LIBRARY MATCHES "\\.dll\\.a$")
  target_compile_definitions(PkgConfig::libarchive INTERFACE LIBARCHIVE_STATIC)
  set_property(TARGET LibArchive::LibArchive APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    PkgConfig::ZSTD PkgConfig::LZMA BZip2::BZip2 ZLIB::ZLIB bcrypt)
endif()

# libsodium, for the release signatures (Ed25519 and BLAKE2b; CNG has no Ed25519). The MinGW
# prefix holds the static library, which needs SODIUM_STATIC and Windows' random source
# (advapi32); vcpkg brings a package.
find_package(unofficial-sodium CONFIG QUIET)
if(TARGET unofficial-sodium::sodium)
  palmshore_windows_target(PkgConfig::sodium unofficial-sodium::sodium)
else()
  find_library(PALMSHORE_SODIUM_LIBRARY NAMES libsodium.a sodium REQUIRED)
  find_path(PALMSHORE_SODIUM_INCLUDE sodium.h REQUIRED)
  palmshore_windows_target(PkgConfig::sodium ${PALMSHORE_SODIUM_LIBRARY} advapi32)
  target_include_directories(PkgConfig::sodium INTERFACE ${PALMSHORE_SODIUM_INCLUDE})
  target_compile_definitions(PkgConfig::sodium INTERFACE SODIUM_STATIC)
endif()

# SDL2 and Dear ImGui, for the window. src/gui compiles ImGui's SDL2 and OpenGL 3 back ends from
# their sources, which the MinGW prefix keeps where Debian keeps them on Linux; vcpkg's imgui has
# them built in.
if(TARGET SDL2::SDL2-static)
  palmshore_windows_target(PkgConfig::SDL2 SDL2::SDL2-static)
else()
  palmshore_windows_target(PkgConfig::SDL2 SDL2::SDL2)
endif()
# The launcher has its own main(); SDL must not replace it.
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
find_package(imgui CONFIG QUIET)
if(TARGET imgui::imgui)
  palmshore_windows_target(PkgConfig::imgui imgui::imgui)
  set(PALMSHORE_IMGUI_BACKENDS_BUILT_IN ON)
else()
  find_library(PALMSHORE_IMGUI_LIBRARY imgui REQUIRED)
  find_path(PALMSHORE_IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui REQUIRED)
  palmshore_windows_target(PkgConfig::imgui ${PALMSHORE_IMGUI_LIBRARY})
  target_include_directories(PkgConfig::imgui INTERFACE ${PALMSHORE_IMGUI_INCLUDE})
  set(PALMSHORE_IMGUI_BACKENDS "${PALMSHORE_WINDOWS_PREFIX}/share/imgui/backends" CACHE PATH
    "Folder of the toolkit's back-end sources imgui_impl_sdl.cpp and imgui_impl_opengl3.cpp")
endif()

# stb, for the artwork generator that a native build runs at build time (a cross build compiles it
# for the building machine instead). vcpkg's stb is headers alone, where Debian's library carries
# the implementations: they are compiled in here.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Stb REQUIRED)
  set(stb_implementation ${CMAKE_BINARY_DIR}/generated/stb_implementation.c)
  file(WRITE ${stb_implementation}.new
    "#define STB_TRUETYPE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n"
    "#include <stb_truetype.h>\n#include <stb_image_write.h>\n")
  file(COPY_FILE ${stb_implementation}.new ${stb_implementation} ONLY_IF_DIFFERENT)
  palmshore_windows_target(PkgConfig::stb)
  target_include_directories(PkgConfig::stb INTERFACE ${Stb_INCLUDE_DIR})
  target_sources(PkgConfig::stb INTERFACE ${stb_implementation})
endif()
