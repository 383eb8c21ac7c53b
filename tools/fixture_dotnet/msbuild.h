// `dotnet build PROJECT -c CONFIGURATION [--nologo]`: "builds" an SDK project by writing its
// assembly to bin/CONFIGURATION/FRAMEWORK/NAME.dll beside the project file. The assembly's text
// carries the project's digest, so a changed project gives a changed assembly.
#pragma once

#include <string>
#include <vector>

namespace fixture {

int run_build(const std::vector<std::string>& arguments);

}  // namespace fixture
