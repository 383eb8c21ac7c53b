// Placeholder until the Config.toml edit lands: only its interface.
#pragma once

#include <filesystem>

#include "util/result.h"

namespace palmshore {

[[nodiscard]] Status set_dvd_root(const std::filesystem::path& config, const std::filesystem::path& disc_folder);

}  // namespace palmshore
