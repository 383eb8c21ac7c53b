// The four things the build takes from the toolchain, and the environment its tools run in.
//
// resolve_build_tools is called once per run, before the first stage; it checks nothing (stage 0
// makes sure the tools are there). tool_command makes the command that CMake, and through it
// Ninja and the compilers, run with: the launcher's environment with PATH replaced by the
// compilers' folder, CMake's folder and the system's program folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/build_request.h"
#include "platform/child_command.h"

namespace palmshore {

struct BuildTools {
    std::filesystem::path compiler_bin;  // holds the x86_64-w64-mingw32 clang, clang++ and windres
    std::filesystem::path cmake;         // a path, or the bare name "cmake"
    std::filesystem::path ninja;         // a path, or the bare name "ninja"
    std::filesystem::path deps;          // one folder per library source
};

// The pinned tools under home/toolchain; with dev_toolchain the checkout's toolchain/llvm-mingw,
// Dependencies and the CMake (and Ninja, unless the checkout's compilers folder has one) on PATH.
BuildTools resolve_build_tools(const BuildRequest& request);

// The PATH entries of the build's tools, in order: compiler_bin, the folder of cmake (empty for
// the bare name), then the system's program folders.
std::vector<std::filesystem::path> tool_path_entries(const BuildTools& tools);

// True for a variable that CMake, Ninja or the compilers read as a setting of the build (CMAKE_*,
// CC, CXXFLAGS, INCLUDE...), whatever its ASCII case; tool_command leaves these out.
bool steers_the_build(std::string_view name);

// A command for `program` whose PATH is the entries above, without the variables that steer the
// build, and with NINJA_STATUS set to "[%f/%t] ". When they cannot be joined into one
// PATH value (a folder name the system's PATH cannot hold), the launcher's own PATH stays.
platform::ChildCommand tool_command(const std::filesystem::path& program, const BuildTools& tools);

// The path as text with every "\" turned into "/": the form of every path that the build hands
// to CMake or the translator inside an argument or a variable, and of every path in a fingerprint.
std::string forward_slashes(const std::filesystem::path& path);

}  // namespace palmshore
