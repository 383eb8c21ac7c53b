// Stage 2: the game's main.dol turned into source code and a build graph by the source
// package's translator (a .NET program), in home/build/generated.
//
// The launcher writes a copy of the package's project manifest whose three path lines point at
// this home, builds the translator when the package does not carry it built, and runs its three
// commands. Skipped when the translator, the derived manifest, the function map, the listing of
// the native sources and main.dol's digest match the stage's record and the shard manifest
// exists. dotnet is looked for, and the translator built, before that test: a PC without .NET
// fails here even when nothing changed.
//
// Errors: the system's reason when the project manifest cannot be read; the "no longer has the
// expected ... lines" message; find_dotnet's message; "Cannot open/read/list {}: {}" for a
// fingerprint input; write_file_atomic's messages; the child runner's messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/pipeline_run.h"
#include "platform/child_command.h"

namespace palmshore {

// The project manifest with its workspace_root, output root and base_manifest lines pointing at
// `source_dir` and `generated` (written with forward slashes, quoted), every line ending in "\n".
// Error: the message naming the three lines, when any of them is missing.
[[nodiscard]] Result<std::string> derived_manifest(std::string_view manifest, const std::filesystem::path& source_dir,
                                                   const std::filesystem::path& generated);

// One line "{relative path}\t{size}\t{last-write seconds}" per file or link under `folder`
// (links are listed, never followed), sorted by their bytes, joined by "\n" without a final one.
// Error: "Cannot list {folder}: {reason}", or "Cannot read {entry}: {reason}" when an entry's
// facts cannot be read.
[[nodiscard]] Result<std::string> natives_listing(const std::filesystem::path& folder);

struct TranslatorCommand {
    std::string_view label;  // "Translating functions"...
    platform::ChildCommand command;
};

// The translator's three commands, in the order they run: dotnet with the translator program
// and its arguments, in the source folder, with the translator's variables added.
std::vector<TranslatorCommand> translator_commands(const std::filesystem::path& dotnet,
                                                   const std::filesystem::path& source_dir,
                                                   const std::filesystem::path& generated,
                                                   const std::filesystem::path& derived_manifest_path,
                                                   const std::filesystem::path& main_dol);

// Runs the stage after set_stage; gives its fingerprint once stage_done has been called.
[[nodiscard]] Result<std::string> run_translate_stage(PipelineRun& run, const ExtractedDisc& disc);

}  // namespace palmshore
