# The shipped launcher with a release key compiled in, for the signed-update tests: a key pair
# made here without a password (the tests sign their fixture releases with its secret half through
# the real minisign program), and the key's function linked in place of the library's, as the
# source package tests do with the pin. Nothing else differs from PalmshoreLauncher.
find_program(PALMSHORE_MINISIGN minisign REQUIRED)
set(test_key_dir ${CMAKE_CURRENT_BINARY_DIR}/release_key)
if(NOT EXISTS ${test_key_dir}/release.pub)
  file(MAKE_DIRECTORY ${test_key_dir})
  execute_process(COMMAND ${PALMSHORE_MINISIGN} -G -W -f -p ${test_key_dir}/release.pub -s ${test_key_dir}/release.key
    RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "Cannot make the tests' release key with ${PALMSHORE_MINISIGN}: ${made}")
  endif()
endif()
file(STRINGS ${test_key_dir}/release.pub key_lines REGEX "^RW")
list(GET key_lines 0 PALMSHORE_RELEASE_PUBLIC_KEY)
configure_file(${PROJECT_SOURCE_DIR}/src/build_config.h.in ${test_key_dir}/generated/build_config.h @ONLY)

add_library(palmshore_test_release_key OBJECT ${PROJECT_SOURCE_DIR}/src/download/release_key.cpp)
target_include_directories(palmshore_test_release_key BEFORE PRIVATE ${test_key_dir}/generated)
target_link_libraries(palmshore_test_release_key PRIVATE palmshore_common)

add_executable(PalmshoreLauncherSigned ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(PalmshoreLauncherSigned PRIVATE palmshore_test_release_key palmshore_cli)
