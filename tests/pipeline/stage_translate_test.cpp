// The translate stage's inputs: the derived project manifest, the listing of the native sources
// and the translator's three commands.
#include <gtest/gtest.h>

#include <chrono>

#include "pipeline/stage_translate.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// This is the one message derived_manifest gives for any manifest that lacks one of the three
// lines.
constexpr const char* stale =
    "projects/lagoon/manifest.yml no longer has the expected workspace_root/output.root/base_manifest lines; "
    "update pipeline::derived_manifest.";

// The rows show the rule texts, matched after any indentation: "workspace_root:", "root:
// build/lagoon" and "base_manifest: build/lagoon/". Each matching line becomes a quoted absolute
// path, and base_manifest always points to base_manifest.json under the generated folder.
TEST(DerivedManifest, RewritesTheThreePathLinesAndKeepsEveryOtherLine) {
    struct Row {
        std::string name;
        std::string manifest;
        std::string derived;
    };
    // The first two rows share this output, so both line feed and CR LF input come out with line
    // feeds and a final line feed. A missing last line end is added.
    const std::string expected_lines =
        "workspace_root: \"/src\"\n"
        "output:\n"
        "  root: \"/h/build/generated\"\n"
        "  base_manifest: \"/h/build/generated/base_manifest.json\"\n"
        "name: lagoon\n";
    const std::vector<Row> rows{
        {"line feeds", "workspace_root: .\noutput:\n  root: build/lagoon\n  base_manifest: build/lagoon/base.json\nname: lagoon\n",
         expected_lines},
        {"Windows line ends, no final one",
         "workspace_root: ../..\r\noutput:\r\n  root: build/lagoon/out\r\n  base_manifest: build/lagoon/b.json\r\nname: lagoon",
         expected_lines},
        // Tabs and a no-break space are indentation too, and stay as they were.
        {"other white space", "workspace_root: x\n\troot: build/lagoon\n\xC2\xA0 base_manifest: build/lagoon/\n\n",
         "workspace_root: \"/src\"\n\troot: \"/h/build/generated\"\n\xC2\xA0 base_manifest: "
         "\"/h/build/generated/base_manifest.json\"\n\n"},
        // Only a line's start counts; "root: build/lagoonish" still begins with the rule's text.
        {"text after the rule", "workspace_root:\n# root: build/lagoon\nroot: build/lagoonish\nbase_manifest: build/lagoon/\n",
         "workspace_root: \"/src\"\n# root: build/lagoon\nroot: \"/h/build/generated\"\nbase_manifest: "
         "\"/h/build/generated/base_manifest.json\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // "/src" becomes workspace_root. "/h/build/generated" becomes root and is the folder that
        // base_manifest is built on.
        auto derived = derived_manifest(row.manifest, "/src", "/h/build/generated");
        ASSERT_TRUE(derived) << derived.error();
        EXPECT_EQ(*derived, row.derived);
    }
}

// The four manifests lack, in turn, workspace_root, root, a base_manifest under build/lagoon/, and
// everything.
TEST(DerivedManifest, FailsWhenAnyOfTheThreeLinesIsMissing) {
    for (const std::string manifest : {"root: build/lagoon\nbase_manifest: build/lagoon/\n",
                                       "workspace_root: .\nbase_manifest: build/lagoon/\n",
                                       "workspace_root: .\n  root: build/lagoon\n  base_manifest: build/other/\n", ""}) {
        SCOPED_TRACE(manifest);
        auto derived = derived_manifest(manifest, "/src", "/gen");
        ASSERT_FALSE(derived);
        EXPECT_EQ(derived.error(), stale);
    }
}

// Double quotes inside the folder name are escaped with backslashes within the quoted value. Only
// the first line, workspace_root, is compared.
TEST(DerivedManifest, QuotesInAFolderNameAreEscaped) {
    auto derived = derived_manifest("workspace_root: .\nroot: build/lagoon\nbase_manifest: build/lagoon/\n",
                                    "/my \"games\"", "/gen");
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->substr(0, derived->find('\n')), "workspace_root: \"/my \\\"games\\\"\"");
}

// The expected listing has one line per entry, sorted by path relative to the natives folder:
// path, tab, size, tab, write time in whole seconds. A link to a folder is one entry and is not
// followed, so outside/secret.cpp never appears.
TEST(NativesListing, ListsFilesAndLinksSortedWithSizeAndTime) {
    testing::TempDir dir;
    const fs::path natives = dir / "runtime/src";
    testing::write_text(natives / "b.cpp", "12345");
    testing::write_text(natives / "a/z.h", "");
    testing::write_text(natives / "a/deeper/x.cpp", "1");
    testing::write_text(dir / "outside/secret.cpp", "not listed");
    fs::create_directory_symlink(dir / "outside", natives / "linked");
    // The times are set a year back to a known stamp, so every listed file shares one expected
    // time.
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const char* name : {"b.cpp", "a/z.h", "a/deeper/x.cpp"}) fs::last_write_time(natives / name, stamp);
    // The expected seconds come from the file clock converted to the system clock and floored. A
    // stamp 1.7 s past some second therefore lists as that second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp))
                             .time_since_epoch()
                             .count();
    // A symbolic link's own size is the length of the target path it stores, which is what a POSIX
    // lstat reports.
    const std::string link_target_size = std::to_string((dir / "outside").string().size());

    auto listing = natives_listing(natives);
    ASSERT_TRUE(listing) << listing.error();
    const std::string s = std::to_string(seconds);
    // The link is one line of its own, not walked; its time is its own, so only its prefix is checked.
    const std::string expected_prefix = "a/deeper/x.cpp\t1\t" + s + "\na/z.h\t0\t" + s + "\nb.cpp\t5\t" + s +
                                        "\nlinked\t" + link_target_size + "\t";
    // The link line comes last, and its time follows the checked prefix.
    EXPECT_EQ(listing->substr(0, expected_prefix.size()), expected_prefix);
    // No line feed follows the prefix, so the listing has no final line end and nothing after the
    // link's line.
    EXPECT_EQ(listing->find('\n', expected_prefix.size()), std::string::npos);

    // A new file, or a new time on an old one, changes the listing.
    testing::write_text(natives / "c.cpp", "");
    // c.cpp adds a line of its own, so the new listing differs from the old one.
    EXPECT_NE(natives_listing(natives), listing);
}

TEST(NativesListing, AMissingFolderCannotBeListed) {
    testing::TempDir dir;
    auto listing = natives_listing(dir / "none");
    ASSERT_FALSE(listing);
    // rfind at position 0 tests that the message starts with "Cannot list <path>: "; the system's
    // reason after it is not checked.
    EXPECT_EQ(listing.error().rfind("Cannot list " + (dir / "none").string() + ": ", 0), 0u) << listing.error();
}

// All three commands start dotnet with the translator's built DLL as the first argument, run in
// the source folder, and share the same four variables.
TEST(TranslatorCommands, RunTheTranslatorThreeTimesInTheSourceFolderWithItsVariables) {
    const auto commands = translator_commands("/usr/bin/dotnet", "/src", "/h/build/generated",
                                              "/h/build/translate-manifest.yml", "/h/disc/RTQP4K/sys/main.dol");
    ASSERT_EQ(commands.size(), 3u);
    // The translator DLL's path is taken from inside the source folder.
    const std::string program = "/src/translator/src/Translator.Cli/bin/Release/net8.0/Translator.Cli.dll";
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected{
        {"Translating functions",
         {program, "translate-recursive", "0x8000403C", "--project", "/h/build/translate-manifest.yml",
          "--output-metadata", "/h/build/generated/translation_metadata.json", "--prune-stale"}},
        {"Generating data initialisers", {program, "generate-data-init", "--project", "/h/build/translate-manifest.yml"}},
        {"Writing the build graph",
         {program, "emit-build-shards", "--project", "/h/build/translate-manifest.yml", "--base-metadata",
          "/h/build/generated/translation_metadata.json", "--base-functions-dir", "/h/build/generated/functions",
          "--native-source-dir", "/src/runtime/src", "--out", "/h/build/generated/build_shards"}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].label, expected[i].first);
        EXPECT_EQ(commands[i].command.program, fs::path("/usr/bin/dotnet"));
        EXPECT_EQ(commands[i].command.arguments, expected[i].second);
        EXPECT_EQ(commands[i].command.working_dir, fs::path("/src"));
        // decltype gives the expected variables the same container type as environment, so the
        // comparison also follows that type's ordering.
        const decltype(commands[i].command.environment) variables{
            {"RECOMP_ABI_NONVOLATILE_LOCALS", "0"},
            {"RECOMP_ABI_VOLATILE_LOCALS", "0"},
            {"RECOMP_LAGOON_DOL", "/h/disc/RTQP4K/sys/main.dol"},
            {"DOTNET_ROLL_FORWARD", "Major"}};
        EXPECT_EQ(commands[i].command.environment, variables);
    }
}

}  // namespace
}  // namespace palmshore
