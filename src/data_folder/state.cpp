#include "data_folder/state.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The fields of the file, in the order they are written (and the order an array gives them).
constexpr const char* field_names[] = {"stages", "image", "installed_at", "built_version"};

bool read_field(State& state, std::size_t field, const json& value) {
    switch (field) {
    case 0:
        if (!value.is_object()) return false;
        for (const auto& [key, fingerprint] : value.items()) {
            if (!fingerprint.is_string()) return false;
            state.stages[key] = fingerprint.get<std::string>();
        }
        return true;
    case 1:
    case 3: {
        auto& target = field == 1 ? state.image : state.built_version;
        if (value.is_null()) return true;
        if (!value.is_string()) return false;
        target = value.get<std::string>();
        return true;
    }
    case 2:
        if (value.is_null()) return true;
        if (!value.is_number_unsigned()) return false;
        state.installed_at = value.get<std::uint64_t>();
        return true;
    }
    return false;
}

// The JSON reader keeps the last of two equal member names; a state that names a field twice is
// damaged, so the top level's names are checked while parsing.
bool has_duplicate_top_level_member(std::string_view text) {
    std::set<std::string> names;
    bool duplicate = false;
    json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1 && !names.insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    [[maybe_unused]] json ignored = json::parse(text.begin(), text.end(), watch, false);
    return duplicate;
}

}  // namespace

std::optional<State> parse_state(std::string_view text) {
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    State state;
    if (document.is_array()) {
        // The array form names no fields, so only the full four in order can be read safely; a
        // shorter array is another file's shape, not a state with fields left out.
        if (document.size() != std::size(field_names)) return std::nullopt;
        for (std::size_t i = 0; i < document.size(); ++i)
            if (!read_field(state, i, document[i])) return std::nullopt;
        return state;
    }
    if (!document.is_object() || has_duplicate_top_level_member(text)) return std::nullopt;
    for (std::size_t i = 0; i < std::size(field_names); ++i) {
        auto member = document.find(field_names[i]);
        if (member != document.end() && !read_field(state, i, *member)) return std::nullopt;
    }
    return state;
}

State load_state(const Home& home) {
    // The record is a few KiB; one of a megabyte was not written by the launcher.
    auto text = platform::read_whole_file(home.path / home_names::state_file, 1u << 20);
    if (!text) return {};
    return parse_state(*text).value_or(State{});
}

Result<std::string> state_text(const State& state) {
    nlohmann::ordered_json document;
    document["stages"] = json::object();
    for (const auto& [key, fingerprint] : state.stages) document["stages"][key] = fingerprint;
    document["image"] = state.image ? nlohmann::ordered_json(*state.image) : nullptr;
    document["installed_at"] = state.installed_at ? nlohmann::ordered_json(*state.installed_at) : nullptr;
    document["built_version"] = state.built_version ? nlohmann::ordered_json(*state.built_version) : nullptr;
    try {
        return document.dump(2);
    } catch (const json::exception& error) {
        return fail(error.what());
    }
}

Status save_state(const Home& home, const State& state) {
    auto text = state_text(state);
    if (!text) return fail(text.error());
    return write_file_atomic(home.path / home_names::state_file, *text);
}

bool stage_is_current(const State& state, const std::string& key, const std::string& fingerprint) {
    auto stage = state.stages.find(key);
    return stage != state.stages.end() && stage->second == fingerprint;
}

bool installed_game_is_stale(const Home& home, const State& state, const SourceDecision& source) {
    if (source.kind != SourceDecision::Kind::Package) return false;
    if (platform::target_kind(installed_game_path(home)) != platform::EntryKind::file) return false;
    return state.built_version != launcher_version;
}

}  // namespace palmshore
