// The six stages of a build, in the order they run, with what the user sees of each.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "texts/message.h"

namespace palmshore {

enum class Stage { Toolchain = 0, Extract = 1, Translate = 2, Configure = 3, Build = 4, Install = 5 };

inline constexpr std::array<Stage, 6> all_stages{Stage::Toolchain, Stage::Extract, Stage::Translate,
                                                 Stage::Configure, Stage::Build,     Stage::Install};

// The text key of the stage's name, which the window shows in its language.
std::string_view stage_name_key(Stage stage);
// "Compiling", "Installing"...: the English name, used in log lines and by the install command.
std::string_view stage_display_name(Stage stage);
// The key of the stage's record in the launcher state; the compile has none.
std::optional<std::string_view> stage_state_key(Stage stage);
// What the user should do when the stage fails, in English.
std::string_view stage_hint(Stage stage);
// The hint shown with a stage's failure: the stage's own, or for a damaged disc image one that
// says to dump the disc again.
Message failure_hint(Stage stage, std::string_view message);

}  // namespace palmshore
