/*
 * set_dvd_root always fails with a fixed message, ignoring both paths.
 */
#include "config_file/game_config.h"

namespace palmshore {

Status set_dvd_root(const std::filesystem::path&, const std::filesystem::path&) {
    return fail("Setting the game's disc folder is not in this build yet.");
}

}  // namespace palmshore
