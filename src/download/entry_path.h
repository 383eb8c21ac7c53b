// Names inside archives are outside input: only a plain relative path, with no component that
// climbs out (".."), no root, no drive and no stream or device prefix, may be written.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace palmshore {

// The relative path that `name` (separated by "/" or "\") stands for, "." components dropped;
// nothing when the name is unsafe or names no file at all.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

}  // namespace palmshore
