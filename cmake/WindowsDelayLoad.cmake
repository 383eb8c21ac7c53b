# palmshore_delay_load_system_dlls(TARGET): the Windows DLLs that TARGET imports and that are not
# among the system's KnownDLLs load only when first called, not when the program starts.
#
# Windows loads a program's imports before main runs, searching the program's own folder first
# for every DLL that is not a KnownDLL (those always come from the system folder). A launcher
# saved in a Downloads folder would then run a version.dll that a web page dropped there earlier.
# A delay-loaded DLL is loaded by the first call into it, after main has limited the search to
# the system folder (platform/process_start.h). tests/windows/imports_only_system_dlls.sh keeps
# the ordinary import table to KnownDLLs.
#
# MinGW-w64: for each such DLL, a delay-import library is made from the functions of the
# toolchain's own import library (dlltool --output-delaylib) and put in a folder that the linker
# searches first, so every "-lversion" of the launcher and of its libraries (SDL, curl) takes it.
# The delay-load helper is MinGW-w64's own (__delayLoadHelper2 in libmingwex). MSVC: /DELAYLOAD.
#
# No DLL here may have functions with float or double parameters: the delay-import thunk does not
# keep xmm0-xmm3 across the loading (tests/windows/delay_imports_take_no_floats.sh). opengl32 is
# therefore not here; nothing imports it (SDL and the window's GL loader find OpenGL by name), and
# an import of it would show as an ordinary import that is not a KnownDLL.
set(PALMSHORE_DELAY_LOADED_DLLS
  version winmm bcrypt crypt32 secur32 iphlpapi dinput8 dwmapi uxtheme hid cfgmgr32 shcore
  CACHE STRING "System DLLs that are not KnownDLLs, imported lazily by the Windows programs")

if(MINGW)
  find_program(PALMSHORE_DLLTOOL NAMES ${PALMSHORE_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
  find_program(PALMSHORE_NM NAMES ${PALMSHORE_MINGW_TRIPLE}-nm nm REQUIRED)
  set(PALMSHORE_DELAY_LIBRARY_DIR ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${PALMSHORE_DELAY_LIBRARY_DIR})
  foreach(dll IN LISTS PALMSHORE_DELAY_LOADED_DLLS)
    find_library(PALMSHORE_IMPORT_LIBRARY_${dll} NAMES lib${dll}.a NO_CACHE)
    if(NOT PALMSHORE_IMPORT_LIBRARY_${dll})
      continue()
    endif()
    execute_process(COMMAND ${PALMSHORE_NM} ${PALMSHORE_IMPORT_LIBRARY_${dll}}
      OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    # Functions only: each has its import pointer (I __imp_NAME) and its call thunk (T NAME).
    # Data cannot be delay-loaded; a use of it fails to link rather than misbehave.
    string(REGEX MATCHALL "[ \t]I __imp_[A-Za-z0-9_]+" pointers "${symbols}")
    set(definition "LIBRARY ${dll}.dll\nEXPORTS\n")
    set(seen "")
    foreach(pointer IN LISTS pointers)
      string(REGEX REPLACE "^[ \t]I __imp_" "" name "${pointer}")
      if(name IN_LIST seen OR NOT symbols MATCHES "[ \t]T ${name}\n")
        continue()
      endif()
      list(APPEND seen ${name})
      string(APPEND definition "  ${name}\n")
    endforeach()
    set(def_file ${PALMSHORE_DELAY_LIBRARY_DIR}/${dll}.def)
    file(WRITE ${def_file}.new "${definition}")
    file(COPY_FILE ${def_file}.new ${def_file} ONLY_IF_DIFFERENT)
    file(REMOVE ${def_file}.new)
    set(library ${PALMSHORE_DELAY_LIBRARY_DIR}/lib${dll}.a)
    if(NOT EXISTS ${library} OR ${def_file} IS_NEWER_THAN ${library})
      execute_process(COMMAND ${PALMSHORE_DLLTOOL} --input-def ${def_file} --dllname ${dll}.dll
                              --output-delaylib ${library}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endif()

function(palmshore_delay_load_system_dlls target)
  if(MINGW)
    # Searched before the toolchain's own folder, whatever the order of the libraries.
    target_link_directories(${target} BEFORE PRIVATE ${PALMSHORE_DELAY_LIBRARY_DIR})
  elseif(MSVC)
    foreach(dll IN LISTS PALMSHORE_DELAY_LOADED_DLLS)
      target_link_options(${target} PRIVATE /DELAYLOAD:${dll}.dll)
    endforeach()
    target_link_libraries(${target} PRIVATE delayimp)
  endif()
endfunction()
