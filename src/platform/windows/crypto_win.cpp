// Windows side of platform/crypto.h: CNG (bcrypt.dll). The algorithm providers are opened once
// per process and shared, which CNG allows across threads; hashes and keys are per object.
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace palmshore::platform {
namespace {

bool failed(NTSTATUS status) { return status < 0; }

// CNG answers with NTSTATUS codes; the Win32 error they stand for carries the system's message.
std::error_code cng_error(NTSTATUS status) {
    return {static_cast<int>(RtlNtStatusToDosError(status)), std::system_category()};
}

struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    NTSTATUS status = 0;
};

Provider open_provider(const wchar_t* algorithm, ULONG flags) {
    Provider provider;
    provider.status = BCryptOpenAlgorithmProvider(&provider.handle, algorithm, nullptr, flags);
    return provider;
}

const Provider& hash_provider(HashKind kind) {
    static const Provider sha1 = open_provider(BCRYPT_SHA1_ALGORITHM, 0);
    static const Provider sha256 = open_provider(BCRYPT_SHA256_ALGORITHM, 0);
    return kind == HashKind::sha1 ? sha1 : sha256;
}

// No object buffer: CNG allocates the hash object itself.
NTSTATUS new_hash(HashKind kind, BCRYPT_HASH_HANDLE& hash) {
    return BCryptCreateHash(hash_provider(kind).handle, &hash, nullptr, 0, nullptr, 0, 0);
}

// CBC is done here over CNG's ECB: Wine's CNG keeps a key's chain across calls and ignores an IV
// equal to the one it last saw, which would garble the first block of every later cluster. The
// chaining itself is one XOR per block, so nothing is lost on Windows.
Provider open_aes_ecb() {
    Provider provider = open_provider(BCRYPT_AES_ALGORITHM, 0);
    if (failed(provider.status)) return provider;
    provider.status = BCryptSetProperty(provider.handle, BCRYPT_CHAINING_MODE,
                                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                        sizeof(BCRYPT_CHAIN_MODE_ECB), 0);
    return provider;
}

const Provider& aes_ecb_provider() {
    static const Provider provider = open_aes_ecb();
    return provider;
}

// CNG counts in ULONG; larger inputs go through in pieces that keep whole AES blocks.
constexpr std::size_t max_piece = std::size_t{1} << 30;
// The ciphertext is copied aside before it is decrypted in place; pieces bound that copy.
constexpr std::size_t max_aes_piece = std::size_t{1} << 20;

}  // namespace

struct Hasher::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    HashKind kind = HashKind::sha256;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

Hasher::Hasher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
Hasher::~Hasher() = default;

std::expected<Hasher, std::error_code> Hasher::create(HashKind kind) {
    const Provider& provider = hash_provider(kind);
    if (failed(provider.status)) return std::unexpected(cng_error(provider.status));
    auto state = std::make_unique<State>();
    state->kind = kind;
    if (NTSTATUS status = new_hash(kind, state->hash); failed(status)) return std::unexpected(cng_error(status));
    return Hasher(std::move(state));
}

std::error_code Hasher::update(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += max_piece) {
        const std::size_t piece = std::min(max_piece, bytes.size() - at);
        NTSTATUS status =
            BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes.data() + at), static_cast<ULONG>(piece), 0);
        if (failed(status)) return cng_error(status);
    }
    return {};
}

std::error_code Hasher::finish(std::span<std::uint8_t> out) {
    std::uint8_t digest[32];
    const std::size_t length = size(state_->kind);
    NTSTATUS status = BCryptFinishHash(state_->hash, digest, static_cast<ULONG>(length), 0);
    if (failed(status)) return cng_error(status);
    std::copy_n(digest, std::min(length, out.size()), out.begin());
    // A finished hash object is spent; the next piece of data starts a fresh one.
    BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
    if (status = new_hash(state_->kind, state_->hash); failed(status)) return cng_error(status);
    return {};
}

struct Aes128CbcDecryptor::State {
    BCRYPT_KEY_HANDLE key = nullptr;
    std::vector<std::uint8_t> cipher;  // the piece being decrypted, as it was before
    ~State() {
        if (key != nullptr) BCryptDestroyKey(key);
    }
};

Aes128CbcDecryptor::Aes128CbcDecryptor(std::unique_ptr<State> state) : state_(std::move(state)) {}
Aes128CbcDecryptor::Aes128CbcDecryptor(Aes128CbcDecryptor&&) noexcept = default;
Aes128CbcDecryptor& Aes128CbcDecryptor::operator=(Aes128CbcDecryptor&&) noexcept = default;
Aes128CbcDecryptor::~Aes128CbcDecryptor() = default;

std::expected<Aes128CbcDecryptor, std::error_code> Aes128CbcDecryptor::create(std::span<const std::uint8_t, 16> key) {
    const Provider& provider = aes_ecb_provider();
    if (failed(provider.status)) return std::unexpected(cng_error(provider.status));
    auto state = std::make_unique<State>();
    NTSTATUS status = BCryptGenerateSymmetricKey(provider.handle, &state->key, nullptr, 0,
                                                 const_cast<PUCHAR>(key.data()), 16, 0);
    if (failed(status)) return std::unexpected(cng_error(status));
    return Aes128CbcDecryptor(std::move(state));
}

std::error_code Aes128CbcDecryptor::decrypt(std::span<const std::uint8_t, 16> iv, std::span<const std::uint8_t> in,
                                            std::span<std::uint8_t> out) {
    if (in.size() != out.size() || in.size() % 16 != 0) return std::make_error_code(std::errc::invalid_argument);
    std::uint8_t previous[16];
    std::copy(iv.begin(), iv.end(), previous);
    std::vector<std::uint8_t>& cipher = state_->cipher;
    for (std::size_t at = 0; at < in.size(); at += max_aes_piece) {
        const std::size_t piece = std::min(max_aes_piece, in.size() - at);
        cipher.assign(in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + piece));
        ULONG written = 0;
        NTSTATUS status = BCryptDecrypt(state_->key, cipher.data(), static_cast<ULONG>(piece), nullptr, nullptr, 0,
                                        out.data() + at, static_cast<ULONG>(piece), &written, 0);
        if (failed(status)) return cng_error(status);
        if (written != piece) return std::make_error_code(std::errc::io_error);
        std::uint8_t* plain = out.data() + at;
        for (std::size_t i = 0; i < 16; ++i) plain[i] ^= previous[i];
        for (std::size_t i = 16; i < piece; ++i) plain[i] ^= cipher[i - 16];
        std::copy(cipher.end() - 16, cipher.end(), previous);
    }
    return {};
}

}  // namespace palmshore::platform
