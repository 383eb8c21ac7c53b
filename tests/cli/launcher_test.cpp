// The start sequence as a user meets it: the real program, its streams and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/usage.h"
#include "util/version.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::TempDir;

// Each test gets its own temporary folder, and run() starts the real launcher inside it.
// LOCALAPPDATA points at an appdata folder there, so anything the launcher writes stays in the
// temporary folder and its existence can be checked. DISPLAY and WAYLAND_DISPLAY are given no
// value, which is what drives the window path into its failure message below.
class Launcher : public ::testing::Test {
protected:
    ProgramRun run(const std::vector<std::string>& arguments) {
        testing::ProgramOptions options;
        options.working_folder = dir.path();
        options.env["LOCALAPPDATA"] = (dir / "appdata").string();
        options.env["DISPLAY"] = std::nullopt;
        options.env["WAYLAND_DISPLAY"] = std::nullopt;
        return testing::run_launcher(arguments, options);
    }
    // A copy of usage_text() as std::string, so the expected outputs below can be built by
    // concatenation.
    std::string usage() const { return std::string(usage_text()); }
    TempDir dir;
};

TEST_F(Launcher, HelpPrintsTheUsageTextOnStandardOutput) {
    // The four lines cover the help word, -h alone, -h after a command word, and --help before a
    // stray word. Each must print the usage text plus one newline, exit with 0 and write nothing
    // to standard error.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"help"}, {"-h"}, {"fetch", "-h"}, {"--help", "x"}}) {
        auto result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usage() + "\n");
        EXPECT_EQ(result.err, "");
    }
    // rfind with start position 0 can only match at the front, so this is a prefix check that pins
    // the opening lines of the usage text.
    EXPECT_EQ(usage().rfind("Palmshore Native launcher\n\nUSAGE:\n", 0), 0u);
}

// The version line answers whatever else the line holds, and leaves no data folder behind.
TEST_F(Launcher, VersionPrintsItsLineOnStandardOutput) {
    // --version answers whether it comes after a command, before the help word, or after --home
    // with its folder value.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"check-disc", "--version"}, {"--version", "help"}, {"--home", "elsewhere", "--version"}}) {
        auto result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "Palmshore Native launcher " + std::string(launcher_version) + "\n");
        EXPECT_EQ(result.err, "");
    }
    // A version request may create neither the default data folder under appdata nor the folder
    // named by --home.
    EXPECT_FALSE(fs::exists(dir / "appdata")) << "--version touched the data folder";
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    // A bad line is still a bad line.
    EXPECT_EQ(run({"--version", "--frobnicate"}).status, 2);
}

// `PalmshoreLauncher help | head -0`: the reader is gone before the text is written. The writes
// fail and are ignored; the process still ends normally.
TEST_F(Launcher, HelpIntoAClosedPipeExitsNormally) {
    // Built without run(), since only the closed output matters here.
    testing::ProgramOptions options;
    options.output_closed = true;
    auto result = testing::run_launcher({"help"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST_F(Launcher, CommandLineErrorsExitWithStatusTwo) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Option-level mistakes put the message, a blank line and the usage text on standard error. A
    // missing or empty folder value fails even after -h, and "--" is rejected as an unknown option
    // rather than ending the options.
    const Row rows[] = {
        {{"--home"}, "--home needs a folder"},
        {{"check-pc", "--workspace"}, "--workspace needs a folder"},
        {{"-h", "--home"}, "--home needs a folder"},
        {{"--home", "", "check-pc"}, "--home needs a folder"},
        {{"--frobnicate"}, "Unknown option --frobnicate"},
        {{"--"}, "Unknown option --"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        auto result = run(row.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.message + "\n\n" + usage() + "\n");
    }
}

TEST_F(Launcher, UnknownCommandsExitWithStatusOne) {
    // The folder exists and holds a file, so "folder" names a real path. It still counts as an
    // unknown command, as do an absent image path, a lone dash and a wrongly cased command word.
    // These messages carry an "error: " prefix, unlike the status-2 ones.
    testing::write_text(dir / "folder/inside", "x");
    for (const std::string word : {"-", "missing-disc.iso", "folder", "Check-PC"}) {
        SCOPED_TRACE(word);
        auto result = run({word});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: Unknown command " + word + "\n\n" + usage() + "\n");
    }
}

TEST_F(Launcher, CommandArgumentErrors) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // These lines pass option scanning but fail in the command itself, so they get status 1, the
    // "error: " prefix and no usage text. An empty image path counts as missing, and install
    // rejects a --workspace folder that lacks the checkout layout.
    const Row rows[] = {
        {{"check-disc"}, "check-disc needs an image path"},
        {{"extract", "a.iso"}, "extract needs an image path and a destination folder"},
        {{"extract", "a.iso", "out", "extra"}, "extract needs an image path and a destination folder"},
        {{"extract", "", "out"}, "extract needs an image path and a destination folder"},
        {{"install"}, "install needs an image path"},
        {{"install", "a.iso", "--workspace", "no-such-checkout"},
         "The source package (runtime/, translator/, projects/lagoon/) was not found; pass --workspace."},
        {{"fetch-source"}, "This is a development build: it builds from a checkout, not from a release."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        auto result = run(row.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + row.message + "\n");
    }
}

TEST_F(Launcher, WindowPathReportsThatTheWindowCannotOpenWithoutADisplay) {
    testing::write_text(dir / "disc.iso", "not really a disc");
    // No arguments, an existing file as the only argument, and --home taking "help" as its folder
    // value all leave no command, so all three reach the window. Only the prefix is checked,
    // because the rest of the message is not fixed here.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"disc.iso"}, {"--home", "help"}}) {
        auto result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("The launcher window could not open: ", 0), 0u) << result.err;
    }
}

TEST_F(Launcher, AWorkspaceCheckoutIsFoundByItsLayout) {
    // Only a real checkout layout counts; the missing translator folder makes it none.
    testing::write_text(dir / "ws/runtime/CMakeLists.txt", "");
    // runtime/ and projects/lagoon/ are present but translator/ is not, so the expected message is
    // the same one given for a folder that does not exist.
    testing::write_text(dir / "ws/projects/lagoon/manifest.yml", "");
    auto without_translator = run({"install", "a.iso", "--workspace", "ws"});
    EXPECT_EQ(without_translator.err,
              "error: The source package (runtime/, translator/, projects/lagoon/) was not found; pass --workspace.\n");

    fs::create_directories(dir / "ws/translator/src/Translator.Cli");
    auto with_checkout = run({"install", "a.iso", "--workspace", "ws"});
    // With translator/src/Translator.Cli in place, the install may still fail at a later step;
    // only the absence of the not-found message is checked.
    EXPECT_EQ(with_checkout.err.find("source package"), std::string::npos) << with_checkout.err;
}

}  // namespace
}  // namespace palmshore
