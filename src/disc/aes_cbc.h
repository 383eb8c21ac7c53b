// AES-128-CBC decryption without padding, the cipher of Wii tickets and partition clusters.
// One decryptor per thread: it keeps the system's expanded key, reused for every cluster.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "disc/wii_common_keys.h"
#include "util/result.h"

namespace palmshore::disc {

class AesCbcDecryptor {
public:
    [[nodiscard]] static Result<AesCbcDecryptor> create(const AesKey& key);

    AesCbcDecryptor(AesCbcDecryptor&&) noexcept;
    AesCbcDecryptor& operator=(AesCbcDecryptor&&) noexcept;
    ~AesCbcDecryptor();

    // `in` and `out` have the same size, a multiple of 16; they may be the same bytes.
    [[nodiscard]] Status decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                                 std::span<std::uint8_t> out);

    const AesKey& key() const { return key_; }

private:
    struct Context;
    AesCbcDecryptor(std::unique_ptr<Context> context, const AesKey& key);
    std::unique_ptr<Context> context_;
    AesKey key_;
};

}  // namespace palmshore::disc
