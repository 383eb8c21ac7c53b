# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DPALMSHORE_WINDOWS_PREFIX=$(bash scripts/build-windows-deps.sh)
#
# The posix thread model is the one whose libstdc++ has std::thread and std::mutex. libgcc,
# libstdc++ and winpthread are linked statically, so the program needs no MinGW DLL beside it:
# users get one .exe that imports only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PALMSHORE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PALMSHORE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PALMSHORE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PALMSHORE_MINGW_TRIPLE}-windres)
# The "-posix" suffix hides the tools' common prefix from CMake's guess, so name them.
set(CMAKE_AR ${PALMSHORE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PALMSHORE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# The libraries that scripts/build-windows-deps.sh built. The toolchain file is read again for
# every try_compile, which does not see the cache: the environment carries the value there.
if(PALMSHORE_WINDOWS_PREFIX)
  set(ENV{PALMSHORE_WINDOWS_PREFIX} "${PALMSHORE_WINDOWS_PREFIX}")
elseif(DEFINED ENV{PALMSHORE_WINDOWS_PREFIX})
  set(PALMSHORE_WINDOWS_PREFIX "$ENV{PALMSHORE_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH ${PALMSHORE_WINDOWS_PREFIX} /usr/${PALMSHORE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs what the build itself must run (configure checks that execute a test program, the
# generators of test fixtures) and the tests, through scripts/wine.sh and its prefix.
find_program(PALMSHORE_WINE wine)
if(PALMSHORE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh)
endif()
