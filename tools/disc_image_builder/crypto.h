// The two primitives a Wii image needs: AES-128-CBC without padding and SHA-1.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace palmshore::image_builder {

using AesKey = std::array<std::uint8_t, 16>;
using Sha1Digest = std::array<std::uint8_t, 20>;

// In place; `data.size()` must be a multiple of 16.
void aes128_cbc_encrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data);
void aes128_cbc_decrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data);

Sha1Digest sha1(std::span<const std::uint8_t> data);

// The Wii common keys by ticket index: 0 retail, 1 Korean, 2 vWii.
const AesKey& common_key(std::uint8_t index);

}  // namespace palmshore::image_builder
