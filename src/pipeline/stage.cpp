/*
 * Maps each Stage to the text keys and state key that describe it, through one table indexed by
 * the enum's value. The failure hint has one exception, for a damaged disc image.
 */
#include "pipeline/stage.h"

#include "disc/extract.h"

namespace palmshore {
namespace {

struct StageKeys {
    std::string_view name;       // the text key of the display name
    std::string_view state_key;  // empty: not recorded
    std::string_view hint;       // the text key of the hint
};

// Indexed by static_cast of Stage, so the rows must stay in the enum's order: Toolchain 0 through
// Install 5.
constexpr std::array<StageKeys, 6> stage_keys{{
    {"stage.toolchain", "toolchain", "stage.toolchain.hint"},
    {"stage.extract", "extract", "stage.extract.hint"},
    {"stage.translate", "translate", "stage.translate.hint"},
    {"stage.configure", "configure", "stage.build.hint"},
    {"stage.build", "", "stage.build.hint"},
    {"stage.install", "install", "stage.install.hint"},
}};

const StageKeys& keys(Stage stage) { return stage_keys[static_cast<std::size_t>(stage)]; }

}  // namespace

std::string_view stage_name_key(Stage stage) { return keys(stage).name; }

// Looked up with a default-constructed Language, which the header describes as the English name.
std::string_view stage_display_name(Stage stage) { return text_of(keys(stage).name, Language{}); }

std::optional<std::string_view> stage_state_key(Stage stage) {
    const auto key = keys(stage).state_key;
    // Only Build has an empty key, so it alone gives nullopt.
    if (key.empty()) return std::nullopt;
    return key;
}

std::string_view stage_hint(Stage stage) { return text_of(keys(stage).hint, Language{}); }

Message failure_hint(Stage stage, std::string_view message) {
    // Only an Extract failure whose message begins with the damaged-disc text gets this key; every
    // other failure gets its stage's hint key from the table.
    if (stage == Stage::Extract && message.starts_with(disc::damaged_disc_message))
        return {"stage.extract.damaged_hint"};
    return {std::string(keys(stage).hint)};
}

}  // namespace palmshore
