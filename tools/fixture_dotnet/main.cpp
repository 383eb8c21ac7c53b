// The test stand-in for `dotnet`, the .NET host and SDK, which cannot be installed here. It knows
// exactly what the launcher asks of dotnet:
//
//   dotnet --list-runtimes            the PC check (host.h: one runtime, 9.0.0)
//   dotnet --version                  an SDK version
//   dotnet build PROJECT -c C --nologo    builds the translator (msbuild.h)
//   dotnet ASSEMBLY.dll ARGS...       runs the translator (host.h, translator.h)
//
// Errors go to standard error with a non-zero exit code: 1 for a failure, 2 for a bad command
// line, 3 for a failure the test asked for (fixture_io.h lists the test's hooks).
#include <filesystem>
#include <iostream>
#include <vector>

#include "fixture_io.h"
#include "host.h"
#include "msbuild.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) self = fs::absolute(argv[0], error);
    const fs::path folder = self.parent_path();
    try {
        fixture::log_start(arguments);
        if (arguments.empty()) throw fixture::Failure(2, "Usage: dotnet [options] [path-to-application]");
        const std::string& first = arguments[0];
        if (first == "--list-runtimes") {
            std::cout << fixture::runtime_listing(folder);
            return 0;
        }
        if (first == "--version") {
            std::cout << "9.0.100\n";
            return 0;
        }
        if (first == "build") return fixture::run_build({arguments.begin() + 1, arguments.end()});
        if (first.ends_with(".dll"))
            return fixture::run_assembly(folder, first, {arguments.begin() + 1, arguments.end()});
        throw fixture::Failure(1, "Could not execute because the specified command or file was not found.\n"
                                  "  * You misspelled a built-in dotnet command.\n"
                                  "  * You intended to execute a .NET program, but dotnet-" + first + " does not exist.");
    } catch (const fixture::Failure& failure) {
        std::cout.flush();
        std::cerr << failure.what() << std::endl;
        return failure.exit_code;
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "Unhandled exception. " << failure.what() << std::endl;
        return 1;
    }
}
