/*
 * Builds the text of /bin/sh scripts that stand in for toolchain programs, each formatted with
 * fmt. Program paths pass through quoted so the shell reads each one as a single literal word. The
 * compiler script filters its arguments before exec; the resource script always exits with status
 * 1.
 */
#include "tool_wrappers.h"

#include <fmt/format.h>

namespace palmshore::fixtures {

namespace {

// A POSIX shell word that stands for `text` exactly.
std::string quoted(std::string_view text) {
    std::string word = "'";
    // A single quote closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

std::string forwarding_script(std::string_view stands_for, std::string_view program) {
    // exec replaces the shell, and "$@" passes the script's arguments through unchanged.
    return fmt::format("#!/bin/sh\n# Stands in for {}: runs this machine's program.\nexec {} \"$@\"\n", stands_for,
                       quoted(program));
}

std::string compiler_script(std::string_view name, std::string_view compiler) {
    // Doubled braces reach the script as single ones. Each argument is shifted off and kept ones
    // re-appended with set --, so after the loop "$@" holds only kept arguments, in order.
    return fmt::format(R"(#!/bin/sh
# Stands in for llvm-mingw's {0}: runs this machine's compiler. clang's
# profile-guided flags are checked and left out; -DPALMSHORE_PROFILE=... still reaches the compiler.
for argument do
  shift
  case $argument in
    -fprofile-instr-use=*)
      profile=${{argument#-fprofile-instr-use=}}
      if [ ! -f "$profile" ]; then
        echo "{0}: error: no profile data file '$profile'" >&2
        exit 1
      fi
      continue ;;
    -Wno-profile-instr-unprofiled|-Wno-profile-instr-out-of-date|-Wno-backend-plugin) continue ;;
  esac
  set -- "$@" "$argument"
done
exec {1} "$@"
)",
                       name, quoted(compiler));
}

std::string resource_compiler_script(std::string_view name) {
    return fmt::format("#!/bin/sh\n# Stands in for llvm-mingw's {0}; resources are not compiled on this system.\n"
                       "echo \"{0}: resources are not compiled in the test build\" >&2\nexit 1\n",
                       name);
}

}  // namespace palmshore::fixtures
