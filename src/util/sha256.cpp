#include "util/sha256.h"

#include <system_error>

#include "platform/crypto.h"
#include "util/hex.h"

namespace palmshore {

namespace {

// The system's own hashing failing is not something a caller can act on; it surfaces as an
// exception that the start sequence reports, rather than as a wrong digest.
void check(std::error_code error) {
    if (error) throw std::system_error(error, "SHA-256");
}

}  // namespace

struct Sha256::State {
    platform::Hasher hasher;
};

Sha256::Sha256() {
    auto hasher = platform::Hasher::create(platform::HashKind::sha256);
    if (!hasher) check(hasher.error());
    state_ = std::make_unique<State>(State{std::move(*hasher)});
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) { check(state_->hasher.update(bytes)); }

void Sha256::update(std::span<const char> bytes) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Sha256::finish_hex() {
    std::uint8_t digest[32];
    check(state_->hasher.finish(digest));
    return to_hex(std::span<const std::uint8_t>(digest, sizeof digest));
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish_hex();
}

}  // namespace palmshore
