// The unencrypted parts of a Wii game partition's header: ticket, TMD and certificate chain.
// Signatures are "fake": zero bytes, with a filler field chosen so that the SHA-1 of the signed
// part starts with a zero byte, which is what tools that accept fake-signed images look for.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto.h"
#include "image_plan.h"

namespace palmshore::image_builder {

inline constexpr std::size_t ticket_size = 0x2A4;
inline constexpr std::size_t tmd_size = 0x208;  // one content record

// The title ID of a disc game: 00010000 followed by the first 4 characters of the game id.
std::uint64_t title_id(const ImagePlan& spec);

// The title key the builder uses for `spec` (derived from the game id, so images repeat).
AesKey title_key(const ImagePlan& spec);

std::vector<std::uint8_t> make_ticket(const ImagePlan& spec, const AesKey& title_key);
std::vector<std::uint8_t> make_tmd(const ImagePlan& spec, std::uint64_t data_size, const Sha1Digest& h3_hash);
std::vector<std::uint8_t> make_cert_chain();

}  // namespace palmshore::image_builder
