// Opens a disc image of any supported container: reads the first bytes, asks each reader's
// probe in one fixed order and lets the first that recognises them open the file.
//
// Errors: "Cannot open <path>: <reason>" when the file cannot be opened or read, "not a
// GameCube or Wii disc image (unknown format)" when no probe matches, or the reader's own
// reason why the file is damaged. Callers put "Cannot read the disc image: " in front.
#pragma once

#include <filesystem>
#include <memory>

#include "disc/disc_reader.h"

namespace palmshore::disc {

// Bytes handed to every probe (fewer when the file is shorter).
inline constexpr std::size_t probe_size = 0x200;

[[nodiscard]] Result<std::unique_ptr<DiscReader>> open_disc_image(const std::filesystem::path& path);

}  // namespace palmshore::disc
