// The AES keys that every Wii console uses to decrypt the title keys in tickets
// (formats/wii-disc.md 8.4). They are public constants of the format: every disc tool carries
// them, and a title key cannot be read without them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace palmshore::disc {

using AesKey = std::array<std::uint8_t, 16>;

// Ticket issuer of development discs; their index 0 means the development key.
inline constexpr std::string_view development_ticket_issuer = "Root-CA00000002-XS00000006";

// The key for a ticket's common-key index (0 retail, 1 Korean, 2 vWii), or nothing for an
// index no console knows. `development` selects the development key for index 0.
std::optional<AesKey> common_key(std::uint8_t index, bool development);

}  // namespace palmshore::disc
