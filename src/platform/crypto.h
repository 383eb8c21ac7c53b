// The digests and the cipher the launcher needs, from the system's own cryptography: CNG
// (bcrypt.dll, which uses AES-NI and SHA extensions where the processor has them) on Windows,
// OpenSSL's libcrypto elsewhere. Windows then needs no cryptography library of ours at all.
//
// Failures here mean the system's cryptography itself is unusable (CNG missing or broken); they
// come back as the system's error, and the caller says what it was doing.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <system_error>

namespace palmshore::platform {

enum class HashKind { sha1, sha256 };

// A digest over data that arrives in pieces. finish() gives the digest and starts over.
class Hasher {
public:
    static std::expected<Hasher, std::error_code> create(HashKind kind);

    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    ~Hasher();

    std::error_code update(std::span<const std::uint8_t> bytes);
    // `out` holds 20 bytes for SHA-1 and 32 for SHA-256.
    std::error_code finish(std::span<std::uint8_t> out);

    static constexpr std::size_t size(HashKind kind) { return kind == HashKind::sha1 ? 20 : 32; }

private:
    struct State;
    explicit Hasher(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// AES-128 in CBC mode without padding, decryption only. The key is set up once and reused for
// every call; one decryptor must not be used by two threads at once.
class Aes128CbcDecryptor {
public:
    static std::expected<Aes128CbcDecryptor, std::error_code> create(std::span<const std::uint8_t, 16> key);

    Aes128CbcDecryptor(Aes128CbcDecryptor&&) noexcept;
    Aes128CbcDecryptor& operator=(Aes128CbcDecryptor&&) noexcept;
    ~Aes128CbcDecryptor();

    // `in` and `out` have the same size, a multiple of 16 (std::errc::invalid_argument
    // otherwise); they may be the same bytes.
    std::error_code decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out);

private:
    struct State;
    explicit Aes128CbcDecryptor(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace palmshore::platform
