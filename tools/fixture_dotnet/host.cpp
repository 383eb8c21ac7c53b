/*
 * Implements the host side of the test dotnet: the runtime list, the text that stands in for a
 * built assembly, and the start of such an assembly. `assembly_text` writes a magic first line
 * followed by key=value lines. `read_assembly` reads that format back. `run_assembly` then applies
 * the roll-forward rule and passes the arguments to `run_translator` only for Translator.Cli.
 * Every failure is thrown as a Failure carrying the exit code that main returns.
 */
#include "host.h"

#include <sstream>

#include "fixture_io.h"
#include "translator.h"

namespace fixture {
namespace fs = std::filesystem;

std::string runtime_listing(const fs::path& folder) {
    const std::string shared = forward_slashes(folder / "shared");
    return "Microsoft.AspNetCore.App " + std::string(runtime_version) + " [" + shared + "/Microsoft.AspNetCore.App]\n" +
           "Microsoft.NETCore.App " + std::string(runtime_version) + " [" + shared + "/Microsoft.NETCore.App]\n";
}

// The project digest line is never read back, but it changes the file's bytes whenever the project
// text changes.
std::string assembly_text(const std::string& name, const std::string& framework, const std::string& project_digest) {
    return std::string(assembly_magic) + "\nAssemblyName=" + name + "\nTargetFramework=" + framework +
           "\nProjectSha256=" + project_digest + "\n";
}

namespace {

struct Assembly {
    std::string name;
    std::string framework;
};

Assembly read_assembly(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw Failure(1, "The application to execute does not exist: '" + path.string() + "'.");
    std::istringstream lines(read_file(path, 64 * 1024));
    std::string line;
    // An empty file, or a first line other than the magic text, fails with code 1 before any key
    // is read.
    if (!std::getline(lines, line) || line != assembly_magic)
        throw Failure(1, "A fatal error was encountered. '" + path.string() + "' is not a .NET assembly.");
    Assembly assembly;
    while (std::getline(lines, line)) {
        // 13 and 16 are the lengths of "AssemblyName=" and "TargetFramework=". A repeated key
        // keeps its last value, and a missing key leaves the field empty.
        if (line.starts_with("AssemblyName=")) assembly.name = line.substr(13);
        if (line.starts_with("TargetFramework=")) assembly.framework = line.substr(16);
    }
    return assembly;
}

// net8.0 needs runtime 8; the host has only 9, which it uses for an older app only when told to.
void check_roll_forward(const fs::path& folder, const fs::path& path, const Assembly& assembly) {
    if (assembly.framework == "net9.0") return;
    const auto roll = env("DOTNET_ROLL_FORWARD");
    // An unset variable compares unequal to both strings, so it fails the same way as any other
    // value.
    if (roll == "Major" || roll == "LatestMajor") return;
    // For example, "net8.0" gives "8.0" + ".0" = "8.0.0". A framework of three characters or
    // fewer, including an empty one, gives "?".
    const std::string wanted = assembly.framework.size() > 3 ? assembly.framework.substr(3) + ".0" : "?";
    throw Failure(150, "You must install or update .NET to run this application.\n\n"
                       "App: " + path.string() + "\nArchitecture: x64\n"
                       "Framework: 'Microsoft.NETCore.App', version '" + wanted + "' (x64)\n"
                       ".NET location: " + folder.string() + "\n\nThe following frameworks were found:\n  " +
                       runtime_version + " at [" + forward_slashes(folder / "shared" / "Microsoft.NETCore.App") + "]");
}

}  // namespace

int run_assembly(const fs::path& folder, const fs::path& path, const std::vector<std::string>& arguments) {
    const Assembly assembly = read_assembly(path);
    check_roll_forward(folder, path, assembly);
    // The roll-forward check comes first, so a net8.0 assembly with a different name reports the
    // missing framework (code 150) rather than the wrong name.
    if (assembly.name != "Translator.Cli")
        throw Failure(1, "'" + path.string() + "' is " + assembly.name + ", which this test dotnet cannot run.");
    return run_translator(arguments);
}

}  // namespace fixture
