// The ticket at the start of every Wii partition (formats/wii-disc.md 8.2-8.3): it carries the
// partition's title key, encrypted with a common key chosen by the ticket's key index, with the
// title id as the IV.
//
// Errors: "unknown common key index <n>" for an index no console has; a short ticket.
#pragma once

#include <cstdint>
#include <span>

#include "disc/wii_common_keys.h"
#include "util/result.h"

namespace palmshore::disc {

inline constexpr std::size_t ticket_size = 0x2A4;

struct Ticket {
    AesKey encrypted_title_key{};
    std::array<std::uint8_t, 8> title_id{};
    std::uint8_t common_key_index = 0;
    bool development = false;  // issued by the development CA
};

[[nodiscard]] Result<Ticket> parse_ticket(std::span<const std::uint8_t> bytes);

[[nodiscard]] Result<AesKey> decrypt_title_key(const Ticket& ticket);

}  // namespace palmshore::disc
