#pragma once

#include <filesystem>

#include "system_check/pc_facts.h"

namespace palmshore {

// The free space for the home at `home`. A home that does not exist yet is measured on its
// nearest ancestor that can be examined (links followed), at worst the drive's root; when no
// ancestor can be examined, or the system cannot tell the free space, the bytes are unknown.
FreeSpace measure_free_space(const std::filesystem::path& home);

}  // namespace palmshore
