#include "pipeline/stage.h"

#include "disc/extract.h"

namespace palmshore {
namespace {

struct StageText {
    std::string_view display_name;
    std::string_view state_key;  // empty: not recorded
    std::string_view hint;
};

constexpr std::string_view build_hint =
    "Copy the log and report it. If an antivirus is scanning the build folder, adding an exclusion "
    "for it makes the build much faster.";

constexpr std::array<StageText, 6> stage_texts{{
    {"Downloading the build tools and the code", "toolchain",
     "Check the internet connection. Retry resumes the download where it stopped."},
    {"Extracting the game data from your disc", "extract",
     "Check that there is enough free disk space and that the disc image can be read."},
    {"Translating the game code", "translate",
     "The translator stopped with an error. Copy the log and report it."},
    {"Preparing the build", "configure", build_hint},
    {"Compiling", "", build_hint},
    {"Installing", "install", "Close the game if it is running, then retry."},
}};

const StageText& texts(Stage stage) { return stage_texts[static_cast<std::size_t>(stage)]; }

}  // namespace

std::string_view stage_display_name(Stage stage) { return texts(stage).display_name; }

std::optional<std::string_view> stage_state_key(Stage stage) {
    const auto key = texts(stage).state_key;
    if (key.empty()) return std::nullopt;
    return key;
}

std::string_view stage_hint(Stage stage) { return texts(stage).hint; }

std::string_view failure_hint(Stage stage, std::string_view message) {
    if (stage == Stage::Extract && message.starts_with(disc::damaged_disc_message))
        return "The dump of your disc is damaged. Dump the disc again, then retry with the new image.";
    return stage_hint(stage);
}

}  // namespace palmshore
