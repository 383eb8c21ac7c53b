/*
 * Imitates `dotnet build`. It parses the switches, checks that the project file exists, runs the
 * test's "build" hook, then takes TargetFramework and AssemblyName from the project text. It
 * writes a fixed obj/project.assets.json and a text assembly under bin/CONFIGURATION/FRAMEWORK.
 * The assembly embeds the SHA-256 of the project text. Both files go through write_if_changed, so
 * a rebuild of an unchanged project leaves them untouched.
 */
#include "msbuild.h"

#include <iostream>
#include <optional>

#include "fixture_io.h"
#include "host.h"
#include "util/sha256.h"

namespace fixture {
namespace fs = std::filesystem;

namespace {

// Takes the first opening tag and the first closing tag after it, and returns the text between
// them untrimmed; "<TargetFramework>net8.0</TargetFramework>" gives "net8.0". A missing tag, or
// one with attributes, gives nullopt.
std::optional<std::string> property(const std::string& project, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const auto start = project.find(open);
    if (start == std::string::npos) return std::nullopt;
    const auto end = project.find(close, start);
    if (end == std::string::npos) return std::nullopt;
    return project.substr(start + open.size(), end - start - open.size());
}

}  // namespace

int run_build(const std::vector<std::string>& arguments) {
    std::optional<fs::path> project_path;
    std::string configuration = "Debug";
    bool logo = true;
    // Switches may come before or after the project path. "-c" takes the next argument whatever it
    // is, so "-c --nologo" sets the configuration to "--nologo".
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-c" || argument == "--configuration") {
            if (i + 1 == arguments.size()) throw Failure(1, "Required argument missing for option: '" + argument + "'.");
            configuration = arguments[++i];
        } else if (argument == "--nologo") {
            logo = false;
        } else if (argument.starts_with("-")) {
            throw Failure(1, "MSBUILD : error MSB1001: Unknown switch.\nSwitch: " + argument);
        } else if (project_path) {
            throw Failure(1, "MSBUILD : error MSB1008: Only one project can be specified.\nSwitch: " + argument);
        } else {
            project_path = argument;
        }
    }
    // The banner is printed before the missing-project check, so it appears even on failing runs
    // unless --nologo was given.
    if (logo) std::cout << "MSBuild version 17.12.0 for .NET (test stand-in)\n";
    if (!project_path) throw Failure(1, "MSBUILD : error MSB1003: Specify a project or solution file.");
    std::error_code error;
    if (!fs::is_regular_file(*project_path, error))
        throw Failure(1, "MSBUILD : error MSB1009: Project file does not exist.\nSwitch: " + project_path->string());
    // The hook runs only once the project path is a real file, and before the project is parsed.
    run_hooks("build");

    const std::string project = read_file(*project_path, 1 << 20);
    const auto framework = property(project, "TargetFramework");
    // Both the TargetFramework tag and this exact opening Project tag must be present; otherwise
    // the build fails with code 1.
    if (!framework || !project.contains("<Project Sdk=\"Microsoft.NET.Sdk\">"))
        throw Failure(1, project_path->string() + " : error NETSDK1013: The TargetFramework value was not recognized.");
    // Without an AssemblyName tag, the file name without its extension is used, e.g.
    // Translator.Cli.csproj gives Translator.Cli.
    const std::string name = property(project, "AssemblyName").value_or(project_path->stem().string());

    std::cout << "  Determining projects to restore...\n  Restored " << project_path->string() << ".\n";
    // For example, tools/Translator.Cli.csproj with Release and net8.0 gives
    // tools/bin/Release/net8.0/Translator.Cli.dll.
    const fs::path output = project_path->parent_path() / "bin" / configuration / *framework / (name + ".dll");
    palmshore::Sha256 digest;
    digest.update(std::span<const char>(project.data(), project.size()));
    write_if_changed(project_path->parent_path() / "obj" / "project.assets.json", "{ \"version\": 3 }\n");
    write_if_changed(output, assembly_text(name, *framework, digest.finish_hex()));
    std::cout << "  " << name << " -> " << output.string() << "\n\nBuild succeeded.\n    0 Warning(s)\n    0 Error(s)\n";
    return 0;
}

}  // namespace fixture
