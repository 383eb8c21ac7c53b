// The programs of the pinned toolchain as the tests stand them in: shell scripts with the Windows
// names (cmake.exe, ninja.exe, x86_64-w64-mingw32-clang.exe, ...) that start this machine's
// CMake, Ninja and C/C++ compilers, so that configuring and building really happen.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::fixtures {

// A script that runs `program` with its own arguments.
std::string forwarding_script(std::string_view stands_for, std::string_view program);

// A compiler script: clang's profile-guided flags are checked (the profile must exist) and left
// out, since the host compiler may not know them; -DPALMSHORE_PROFILE=... still reaches it.
std::string compiler_script(std::string_view name, std::string_view compiler);

// windres: the game's resources are not compiled on this system; a call is an error.
std::string resource_compiler_script(std::string_view name);

}  // namespace palmshore::fixtures
