#include "pipeline/stage_install.h"

#include <system_error>

#include <fmt/format.h>

#include "config_file/config_file.h"
#include "pipeline/replaced_folder.h"
#include "platform/folders.h"
#include "platform/text_case.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;

bool is_installed_file_name(std::string_view name) {
    const std::string lower = platform::lower_case(name);
    return lower == platform::lower_case(home_names::game_program) || lower.ends_with(".dll") ||
           lower == "dsp_coef.bin";
}

Status install_game(const Home& home, const fs::path& build_folder, const fs::path& disc_folder) {
    const fs::path program = build_folder / home_names::game_program;
    if (platform::target_kind(program) != platform::EntryKind::file)
        return fail(fmt::format("The build did not produce {}", path_text(program)));

    const fs::path game = home.path / home_names::game;
    const fs::path staging = path_with_suffix(game, ".staging");
    if (auto failed = remove_path(staging)) return fail(failed.message());
    if (auto error = platform::create_folders(staging)) return fail(cannot("create", staging, error));

    auto entries = platform::list_folder(build_folder);
    if (!entries) return fail(cannot("list", build_folder, entries.error()));
    for (const platform::FolderEntry& entry : *entries) {
        if (!is_installed_file_name(path_text(entry.name))) continue;
        const fs::path from = build_folder / entry.name;
        // Something with a selected name that is not a file (a folder called x.dll) is no part
        // of the game; a link to a file is copied as the file.
        if (platform::target_kind(from) != platform::EntryKind::file) continue;
        if (auto failed = copy_file_over(from, staging / entry.name)) return fail(copy_error(from, failed));
    }

    const fs::path bootstrap = build_folder / "wii_bootstrap";
    if (is_real_folder(bootstrap)) {
        if (auto copied = copy_tree(bootstrap, staging / "wii_bootstrap"); !copied) return copied;
    }
    // Flushed before the swap: the old game is gone once it is done, and the install's record is
    // saved right after it.
    if (auto placed = replace_path_durably(game, staging); !placed) return placed;
    if (auto marked = write_portable_marker(home); !marked) return marked;
    return set_dvd_root(game_config_path(home), disc_folder);
}

Status run_install_stage(PipelineRun& run, const ExtractedDisc& disc) {
    // The run's start already tried to put back a game that a killed run had moved aside; when
    // that failed, this is the stage whose error it is.
    const fs::path game = run.request.home.path / home_names::game;
    if (auto restored = restore_replaced_folder(run.progress, game); !restored) return fail(restored.error());
    remove_replaced_folder_leftovers(run.progress, game);
    if (auto installed = install_game(run.request.home, native_build_folder(run.request.home), disc.folder);
        !installed)
        return installed;
    State& state = run.state;
    state.image = path_text(lexically_absolute(run.request.image));
    state.installed_at = unix_now();
    state.built_version = launcher_version;
    if (auto saved = run.record("install", std::to_string(unix_now())); !saved) return saved;
    run.progress.stage_done(Stage::Install, false);
    return {};
}

}  // namespace palmshore
