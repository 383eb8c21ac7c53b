# Configures the launcher with release values a packager could mistype and checks that CMake stops
# with a message naming the variable, while a well-formed digest (capitals and blanks allowed) is
# accepted and compiled in lower case. A release build needs the key that signs its releases.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P release_values_test.cmake
set(good_upper " 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF ")
set(good_lower "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")
string(REPEAT "a" 65 too_long)
string(REPEAT "a" 63 almost)
set(good_key "RWS7vCT1vFv9dM0VQ2SOxt22oIjmoRH7zZXfl5A0WAJ5WFPQRKi0iGu2")

# Each row: variable|value|text the failure must show.
set(rows
  "PALMSHORE_KNOWN_DOL_SHA256|abc|PALMSHORE_KNOWN_DOL_SHA256 must be empty or 64 hexadecimal characters"
  "PALMSHORE_KNOWN_DOL_SHA256|${almost}g|PALMSHORE_KNOWN_DOL_SHA256 must be empty or 64 hexadecimal characters"
  "PALMSHORE_KNOWN_DOL_SHA256|sha256:${good_lower}|holds other characters"
  "PALMSHORE_SOURCE_SHA256|${too_long}|it is \"${too_long}\", which has 65"
  "PALMSHORE_SOURCE_SIZE|12 MB|PALMSHORE_SOURCE_SIZE must be empty or a number of bytes"
  "PALMSHORE_RELEASE_PUBLIC_KEY|untrusted comment: minisign public key|must be empty or the base64 line of a minisign public key"
  "PALMSHORE_RELEASE_PUBLIC_KEY|${good_key}A|which has 57"
  "PALMSHORE_RELEASE_PUBLIC_KEY|RWS7vCT1vFv9dM0VQ2SOxt22oIjmoRH7zZXfl5A0WAJ5WFPQRKi0iGu2 RWS7|must be empty or the base64 line"
  "PALMSHORE_SOURCE_SHA256|${good_lower}|A release build (PALMSHORE_SOURCE_SHA256 set) needs PALMSHORE_RELEASE_PUBLIC_KEY"
)

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 variable)
  list(GET fields 1 value)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE "${WORK_DIR}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
            -DPALMSHORE_BUILD_TESTS=OFF -DPALMSHORE_BUILD_BENCH=OFF "-D${variable}=${value}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps long messages; compare with the line breaks folded into blanks.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  string(FIND "${output}" "${expected}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    message(SEND_ERROR "${variable}=\"${value}\": expected a failed configure showing \"${expected}\"; "
      "status ${status}, output:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
          -DPALMSHORE_BUILD_TESTS=OFF -DPALMSHORE_BUILD_BENCH=OFF
          "-DPALMSHORE_KNOWN_DOL_SHA256=${good_upper}" "-DPALMSHORE_SOURCE_SIZE= 1024 "
          "-DPALMSHORE_SOURCE_SHA256=${good_lower}" "-DPALMSHORE_RELEASE_PUBLIC_KEY= ${good_key}\n"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(SEND_ERROR "a well-formed digest was refused:\n${output}")
else()
  file(READ "${WORK_DIR}/generated/build_config.h" config)
  string(FIND "${config}" "known_dol_sha256 = \"${good_lower}\"" digest_found)
  string(FIND "${config}" "source_size = \"1024\"" size_found)
  string(FIND "${config}" "release_public_key = \"${good_key}\"" key_found)
  if(digest_found EQUAL -1 OR size_found EQUAL -1 OR key_found EQUAL -1)
    message(SEND_ERROR "the digest or size was not compiled in normalised:\n${config}")
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
