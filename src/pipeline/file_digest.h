// The SHA-256 of a file on disk, read in 1 MiB pieces, for the stages' fingerprints.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.h"

namespace palmshore {

// Lower-case hex. Errors: "Cannot open {path}: {reason}", "Cannot read {path}: {reason}".
[[nodiscard]] Result<std::string> file_sha256(const std::filesystem::path& path);

}  // namespace palmshore
