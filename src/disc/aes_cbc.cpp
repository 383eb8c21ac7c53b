/*
 * Holds the platform's AES-128-CBC decryptor in a heap-allocated Context. create builds it from a
 * key, and decrypt runs it on whole 16-byte blocks with an IV the caller supplies.
 */
#include "disc/aes_cbc.h"

#include <fmt/format.h>

#include "platform/crypto.h"

namespace palmshore::disc {

struct AesCbcDecryptor::Context {
    platform::Aes128CbcDecryptor cipher;
};

AesCbcDecryptor::AesCbcDecryptor(std::unique_ptr<Context> context, const AesKey& key)
    : context_(std::move(context)), key_(key) {}
// The moves and the destructor are defined here, where Context is a complete type, as
// std::unique_ptr needs to destroy it. A moved-from object holds a null context and must not
// decrypt.
AesCbcDecryptor::AesCbcDecryptor(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor& AesCbcDecryptor::operator=(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor::~AesCbcDecryptor() = default;

Result<AesCbcDecryptor> AesCbcDecryptor::create(const AesKey& key) {
    auto cipher = platform::Aes128CbcDecryptor::create(key);
    if (!cipher) return fail(fmt::format("cannot set up AES decryption: {}", cipher.error().message()));
    return AesCbcDecryptor(std::make_unique<Context>(Context{std::move(*cipher)}), key);
}

Status AesCbcDecryptor::decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                                std::span<std::uint8_t> out) {
    // Example: 32 bytes in and 32 out pass, 20 are refused; zero bytes also pass this check.
    if (in.size() != out.size() || in.size() % 16 != 0) return fail("bad AES block length");
    if (auto error = context_->cipher.decrypt(iv, in, out))
        return fail(fmt::format("AES decryption failed: {}", error.message()));
    return {};
}

}  // namespace palmshore::disc
