#include "disc/aes_cbc.h"

#include <climits>

#include <openssl/evp.h>

namespace palmshore::disc {

struct AesCbcDecryptor::Context {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

AesCbcDecryptor::AesCbcDecryptor(std::unique_ptr<Context> context, const AesKey& key)
    : context_(std::move(context)), key_(key) {}
AesCbcDecryptor::AesCbcDecryptor(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor& AesCbcDecryptor::operator=(AesCbcDecryptor&&) noexcept = default;
AesCbcDecryptor::~AesCbcDecryptor() = default;

Result<AesCbcDecryptor> AesCbcDecryptor::create(const AesKey& key) {
    auto context = std::make_unique<Context>();
    context->ctx = EVP_CIPHER_CTX_new();
    if (context->ctx == nullptr ||
        EVP_DecryptInit_ex(context->ctx, EVP_aes_128_cbc(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context->ctx, 0) != 1)
        return fail("cannot set up AES decryption");
    return AesCbcDecryptor(std::move(context), key);
}

Status AesCbcDecryptor::decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                                std::span<std::uint8_t> out) {
    if (in.size() != out.size() || in.size() % 16 != 0 || in.size() > INT_MAX) return fail("bad AES block length");
    int length = 0;
    if (EVP_DecryptInit_ex(context_->ctx, nullptr, nullptr, nullptr, iv.data()) != 1 ||
        EVP_DecryptUpdate(context_->ctx, out.data(), &length, in.data(), static_cast<int>(in.size())) != 1 ||
        static_cast<std::size_t>(length) != in.size())
        return fail("AES decryption failed");
    return {};
}

}  // namespace palmshore::disc
