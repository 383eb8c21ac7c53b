// The launcher state of a home: launcher-state.json, what the build pipeline has done there.
//
// Only the pipeline writes it, under the home's build lock; anyone may read it. A missing or
// damaged file reads as the empty state, which only makes every stage run again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "data_folder/home.h"
#include "data_folder/source_decision.h"
#include "util/result.h"

namespace palmshore {

struct State {
    std::map<std::string, std::string> stages;  // stage key -> fingerprint of the inputs it completed with
    std::optional<std::string> image;            // disc image of the last successful install (UTF-8 path)
    std::optional<std::uint64_t> installed_at;   // seconds since 1970 at the end of that install
    std::optional<std::string> built_version;    // launcher version that made that install

    bool operator==(const State&) const = default;
};

State load_state(const Home& home);

// Parses the file's text; nothing when it is not a valid state.
std::optional<State> parse_state(std::string_view text);
// The file's exact text: two-blank indentation, "\n" line ends, none after the last brace.
Result<std::string> state_text(const State& state);

[[nodiscard]] Status save_state(const Home& home, const State& state);

bool stage_is_current(const State& state, const std::string& key, const std::string& fingerprint);

// True when the game installed from the release's source package was built by another
// launcher version, so the window offers to rebuild it.
bool installed_game_is_stale(const Home& home, const State& state, const SourceDecision& source);

}  // namespace palmshore
