// POSIX side of platform/crypto.h: OpenSSL's libcrypto, whose EVP routines pick the processor's
// AES and SHA instructions themselves.
#include "platform/crypto.h"

// SHA-1 goes through the low-level routines, which OpenSSL 3 marks deprecated but still ships:
// they hash from a plain structure, where every EVP restart allocates a provider context, and
// disc checks hash millions of 1 KiB blocks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <string>

namespace palmshore::platform {
namespace {

class OpenSslCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "OpenSSL"; }
    std::string message(int code) const override {
        char text[256];
        ERR_error_string_n(static_cast<unsigned long>(code), text, sizeof text);
        return text;
    }
};

// The reason OpenSSL queued for the call that just failed.
std::error_code openssl_error() {
    static const OpenSslCategory category;
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::make_error_code(std::errc::not_supported);
    return {static_cast<int>(code & INT_MAX), category};
}

// EVP counts in int; larger inputs go through in pieces that keep whole AES blocks.
constexpr std::size_t max_piece = std::size_t{1} << 30;

}  // namespace

// The digest is fetched once per hasher: the EVP_sha1() of old would make every restart fetch it
// again from the provider, which cost more than hashing a 1 KiB block.
struct Hasher::State {
    bool sha1 = false;
    SHA_CTX sha1_context{};
    EVP_MD_CTX* context = nullptr;
    EVP_MD* digest = nullptr;
    ~State() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(digest);
    }
};

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

std::expected<Hasher, std::error_code> Hasher::create(HashKind kind) {
    auto state = std::make_unique<State>();
    if (kind == HashKind::sha1) {
        state->sha1 = true;
        if (SHA1_Init(&state->sha1_context) != 1) return std::unexpected(openssl_error());
        return Hasher(std::move(state));
    }
    state->digest = EVP_MD_fetch(nullptr, kind == HashKind::sha1 ? "SHA1" : "SHA256", nullptr);
    state->context = EVP_MD_CTX_new();
    if (state->digest == nullptr || state->context == nullptr ||
        EVP_DigestInit_ex2(state->context, state->digest, nullptr) != 1)
        return std::unexpected(openssl_error());
    return Hasher(std::move(state));
}

std::error_code Hasher::update(std::span<const std::uint8_t> bytes) {
    if (state_->sha1) {
        if (!bytes.empty() && SHA1_Update(&state_->sha1_context, bytes.data(), bytes.size()) != 1)
            return openssl_error();
        return {};
    }
    if (!bytes.empty() && EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) return openssl_error();
    return {};
}

std::error_code Hasher::finish(std::span<std::uint8_t> out) {
    if (state_->sha1) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        if (SHA1_Final(digest, &state_->sha1_context) != 1) return openssl_error();
        std::copy_n(digest, std::min<std::size_t>(SHA_DIGEST_LENGTH, out.size()), out.begin());
        if (SHA1_Init(&state_->sha1_context) != 1) return openssl_error();
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) return openssl_error();
    std::copy_n(digest, std::min<std::size_t>(length, out.size()), out.begin());
    if (EVP_DigestInit_ex2(state_->context, state_->digest, nullptr) != 1) return openssl_error();
    return {};
}

struct Aes128CbcDecryptor::State {
    EVP_CIPHER_CTX* context = nullptr;
    ~State() { EVP_CIPHER_CTX_free(context); }
};

Aes128CbcDecryptor::Aes128CbcDecryptor(std::unique_ptr<State> state) : state_(std::move(state)) {}
Aes128CbcDecryptor::Aes128CbcDecryptor(Aes128CbcDecryptor&&) noexcept = default;
Aes128CbcDecryptor& Aes128CbcDecryptor::operator=(Aes128CbcDecryptor&&) noexcept = default;
Aes128CbcDecryptor::~Aes128CbcDecryptor() = default;

std::expected<Aes128CbcDecryptor, std::error_code> Aes128CbcDecryptor::create(std::span<const std::uint8_t, 16> key) {
    auto state = std::make_unique<State>();
    state->context = EVP_CIPHER_CTX_new();
    if (state->context == nullptr ||
        EVP_DecryptInit_ex(state->context, EVP_aes_128_cbc(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(state->context, 0) != 1)
        return std::unexpected(openssl_error());
    return Aes128CbcDecryptor(std::move(state));
}

std::error_code Aes128CbcDecryptor::decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                                            std::span<std::uint8_t> out) {
    if (in.size() != out.size() || in.size() % 16 != 0) return std::make_error_code(std::errc::invalid_argument);
    // A new IV with the key already expanded; the context carries the chain between pieces.
    if (EVP_DecryptInit_ex(state_->context, nullptr, nullptr, nullptr, iv.data()) != 1) return openssl_error();
    for (std::size_t at = 0; at < in.size(); at += max_piece) {
        const std::size_t piece = std::min(max_piece, in.size() - at);
        int length = 0;
        if (EVP_DecryptUpdate(state_->context, out.data() + at, &length, in.data() + at, static_cast<int>(piece)) != 1)
            return openssl_error();
        if (static_cast<std::size_t>(length) != piece) return std::make_error_code(std::errc::io_error);
    }
    return {};
}

}  // namespace palmshore::platform
