// The Ready screen's build card: which image the game was built from and how long ago.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data_folder/state.h"
#include "gui/language.h"

namespace palmshore {

// Whole days from the install to `now`; 0 when the clock reads earlier than the install (a clock
// put back must not give a negative age).
std::uint64_t days_since_install(std::uint64_t installed_at, std::uint64_t now);

// "Built today.", "Built yesterday." or "Built {} days ago." in the language.
std::string built_age_text(std::uint64_t days, Language language);

// The card's two lines; each is absent when the state does not know it.
struct BuildCard {
    std::optional<std::string> built_from;  // "Built from: {image}"
    std::optional<std::string> age;
};
BuildCard build_card(const State& state, std::uint64_t now, Language language);

}  // namespace palmshore
