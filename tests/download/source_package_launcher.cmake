# A release build of the launcher for the source package tests: the shipped program, linked with
# the pin of a small source package that the tests serve themselves. The pin's two functions are
# alone in their object file, so this program's copy takes the place of the library's; nothing
# else differs from PalmshoreLauncher.
set(source_fixture ${CMAKE_CURRENT_SOURCE_DIR}/source_package_fixture)
set(source_zip ${CMAKE_CURRENT_BINARY_DIR}/palmshore-native-source-v0.1.0.zip)
file(GLOB_RECURSE source_fixture_files CONFIGURE_DEPENDS ${source_fixture}/*)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source_fixture_files})

# The package is zipped while configuring, because its digest must be known to compile the pin.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${source_zip} --format=zip "--mtime=2026-01-01 00:00:00 UTC"
          README.txt projects runtime translator
  WORKING_DIRECTORY ${source_fixture}
  RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "Cannot zip the test source package: ${zipped}")
endif()
file(SHA256 ${source_zip} PALMSHORE_SOURCE_SHA256)
file(SIZE ${source_zip} PALMSHORE_SOURCE_SIZE)
configure_file(${PROJECT_SOURCE_DIR}/src/build_config.h.in ${CMAKE_CURRENT_BINARY_DIR}/release_pin/build_config.h @ONLY)

add_library(palmshore_test_source_pin OBJECT ${PROJECT_SOURCE_DIR}/src/download/source_package_pin.cpp)
target_include_directories(palmshore_test_source_pin BEFORE PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/release_pin)
target_link_libraries(palmshore_test_source_pin PRIVATE palmshore_common)

add_executable(PalmshoreLauncherRelease ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(PalmshoreLauncherRelease PRIVATE palmshore_test_source_pin palmshore_cli)

add_dependencies(source_package_test PalmshoreLauncherRelease)
target_compile_definitions(source_package_test PRIVATE
  PALMSHORE_RELEASE_LAUNCHER_EXE="$<TARGET_FILE:PalmshoreLauncherRelease>"
  SOURCE_PACKAGE_FIXTURE="${source_fixture}"
  SOURCE_PACKAGE_ZIP="${source_zip}")
