# Every library comes from Debian's packages (scripts/setup.sh installs them). The Windows build
# has its own list under the same names.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)
find_package(GTest)
pkg_check_modules(tomlplusplus REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(libcurl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(libarchive REQUIRED IMPORTED_TARGET libarchive)
# Ed25519 and BLAKE2b for the release signatures.
pkg_check_modules(sodium REQUIRED IMPORTED_TARGET libsodium)
# Full Unicode case mapping of file names (the Windows side uses the system's own ICU).
if(NOT WIN32)
  pkg_check_modules(icu_uc REQUIRED IMPORTED_TARGET icu-uc)
endif()
pkg_check_modules(cpp_httplib REQUIRED IMPORTED_TARGET cpp-httplib)
# Compressed disc images: GCZ (zlib), WIA and RVZ (bzip2, lzma, zstd).
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
