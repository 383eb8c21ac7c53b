// Stage 5: the built game, with the few files it needs at run time, put into home/game.
//
// The new game folder is assembled whole in a staging sibling and swapped in with one move, so
// the game folder is always the previous install or the new one, never a mixture. Then the
// portable marker is written and the game's configuration pointed at the extracted disc.
//
// Errors: "The build did not produce {path}"; the system's reason when the staging folder cannot
// be cleared or made or the build folder cannot be listed; "Cannot copy {}: {}"; copy_tree's and
// replace_path's messages (the move fails while the game runs from the game folder); the
// messages of the portable marker and of the configuration edit.
#pragma once

#include <filesystem>
#include <string_view>

#include "pipeline/pipeline_run.h"

namespace palmshore {

// True for the names of the build folder's files that the game needs: its program, every DLL
// and dsp_coef.bin, compared in Unicode lower case.
bool is_installed_file_name(std::string_view name);

[[nodiscard]] Status install_game(const Home& home, const std::filesystem::path& build_folder,
                                  const std::filesystem::path& disc_folder);

// Runs the stage after set_stage: installs, records the install in the state, saves it, and
// calls stage_done.
[[nodiscard]] Status run_install_stage(PipelineRun& run, const ExtractedDisc& disc);

}  // namespace palmshore
