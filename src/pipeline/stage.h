// The six stages of a build, in the order they run, with what the user sees of each.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace palmshore {

enum class Stage { Toolchain = 0, Extract = 1, Translate = 2, Configure = 3, Build = 4, Install = 5 };

inline constexpr std::array<Stage, 6> all_stages{Stage::Toolchain, Stage::Extract, Stage::Translate,
                                                 Stage::Configure, Stage::Build,     Stage::Install};

// "Compiling", "Installing"...: used in log lines, by the install command and by the window.
std::string_view stage_display_name(Stage stage);
// The key of the stage's record in the launcher state; the compile has none.
std::optional<std::string_view> stage_state_key(Stage stage);
// What the user should do when the stage fails.
std::string_view stage_hint(Stage stage);
// The hint shown with a stage's failure: the stage's own, or for a damaged disc image one that
// says to dump the disc again.
std::string_view failure_hint(Stage stage, std::string_view message);

}  // namespace palmshore
