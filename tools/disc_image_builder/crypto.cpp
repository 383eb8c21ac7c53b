/*
 * Wraps OpenSSL for the builder's two primitives. aes_cbc runs AES-128-CBC in place through one
 * EVP context, and the public encrypt and decrypt calls differ only in the flag they pass. sha1
 * hashes a span in one call, and common_key hands out one of three fixed keys by ticket index.
 */
#include "crypto.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace palmshore::image_builder {

namespace {

void aes_cbc(bool encrypt, const AesKey& key, const std::array<std::uint8_t, 16>& iv,
             std::span<std::uint8_t> data) {
    // CBC with padding switched off can only process whole 16-byte blocks, so other lengths are
    // refused before OpenSSL is touched.
    if (data.size() % 16 != 0) throw std::invalid_argument("AES data is not a multiple of 16 bytes");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(),
                                      encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES setup failed");
    // Padding is off so the output is exactly as long as the input, which is what lets the data be
    // transformed in place.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    int produced = 0;
    if (EVP_CipherUpdate(context.get(), data.data(), &produced, data.data(), static_cast<int>(data.size())) != 1)
        throw std::runtime_error("AES failed");
}

}  // namespace

void aes128_cbc_encrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data) {
    aes_cbc(true, key, iv, data);
}

void aes128_cbc_decrypt(const AesKey& key, const std::array<std::uint8_t, 16>& iv, std::span<std::uint8_t> data) {
    aes_cbc(false, key, iv, data);
}

Sha1Digest sha1(std::span<const std::uint8_t> data) {
    Sha1Digest digest{};
    SHA1(data.data(), data.size(), digest.data());
    return digest;
}

const AesKey& common_key(std::uint8_t index) {
    static const AesKey keys[3] = {
        {0xeb, 0xe4, 0x2a, 0x22, 0x5e, 0x85, 0x93, 0xe4, 0x48, 0xd9, 0xc5, 0x45, 0x73, 0x81, 0xaa, 0xf7},
        {0x63, 0xb8, 0x2b, 0xb4, 0xf4, 0x61, 0x4e, 0x2e, 0x13, 0xf2, 0xfe, 0xfb, 0xba, 0x4c, 0x9b, 0x7e},
        {0x30, 0xbf, 0xc7, 0x6e, 0x7c, 0x19, 0xaf, 0xbb, 0x23, 0x16, 0x33, 0x30, 0xce, 0xd7, 0xc2, 0x8d},
    };
    // Indices above 2 throw instead of reading past the table.
    if (index > 2) throw std::invalid_argument("common key index must be 0, 1 or 2");
    return keys[index];
}

}  // namespace palmshore::image_builder
