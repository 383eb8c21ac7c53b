// The signature of a release's checksum list, in minisign's format, and the key that checks it.
//
// A checksum list only catches damage: whoever can publish a release can publish a matching list.
// The signature ties the list to a key that the launcher carries compiled in, whoever hosts the
// files. Its file has four lines:
//
//   untrusted comment: <anything>
//   base64 of: algorithm "ED" (the list's BLAKE2b-512 is signed; the legacy "Ed", which signs the
//              list itself, is read but refused), the signing key's 8-byte id, the 64-byte
//              Ed25519 signature
//   trusted comment: <text>
//   base64 of: the 64-byte Ed25519 signature of the first signature followed by the text
//
// A public key is the base64 of "Ed", the key's 8-byte id and the 32-byte Ed25519 key.
//
// Calling sequence: parse_release_key on the compiled-in text, parse_release_signature on the
// downloaded file, then check_release_signature with the list's bytes; only then is the trusted
// comment worth reading. Parsing is pure and bounded by the input; nothing here touches the
// network or the disk.
//
// Errors: the parsers say what is wrong with the text; check_release_signature returns
// legacy_signature_message, "This release is not signed with the launcher's key." (another key's id),
// "SHA256SUMS.txt does not match its signature." or
// "The signature's trusted comment was changed after signing.".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace palmshore {

inline constexpr const char* legacy_signature_message =
    "This release is signed in minisign's legacy form; the launcher accepts only prehashed signatures "
    "(minisign -S -H).";

struct ReleaseKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

struct ReleaseSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the list
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The base64 line of a minisign public key (blanks around it are ignored).
[[nodiscard]] Result<ReleaseKey> parse_release_key(std::string_view text);

// A .minisig file's text; lines may end in "\r\n", and blank lines may follow the fourth.
[[nodiscard]] Result<ReleaseSignature> parse_release_signature(std::string_view text);

// Whether `signature` was made over `message` with `key`, trusted comment included.
[[nodiscard]] Status check_release_signature(const ReleaseSignature& signature, const ReleaseKey& key,
                                             std::string_view message);

}  // namespace palmshore
