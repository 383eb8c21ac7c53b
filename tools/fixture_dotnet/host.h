// The .NET host part of the test dotnet: the runtimes it lists and how it starts an assembly.
//
// Its only runtime is 9.0.0, like a PC that has the newest .NET but not the 8 the translator is
// built for: an assembly for net8.0 starts only with DOTNET_ROLL_FORWARD=Major (or LatestMajor),
// and otherwise fails the way the real host does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

inline constexpr const char* runtime_version = "9.0.0";

// What `dotnet --list-runtimes` prints.
std::string runtime_listing(const std::filesystem::path& dotnet_folder);

// Starts the assembly: `arguments` are what follows its path.
int run_assembly(const std::filesystem::path& dotnet_folder, const std::filesystem::path& assembly,
                 const std::vector<std::string>& arguments);

// The first line of every assembly this SDK writes, and the lines after it.
inline constexpr const char* assembly_magic = "fixture .NET assembly";
std::string assembly_text(const std::string& name, const std::string& framework, const std::string& project_digest);

}  // namespace fixture
