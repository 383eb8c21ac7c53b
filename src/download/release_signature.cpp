#include "download/release_signature.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace palmshore {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Exactly `size` bytes from standard base64 (padding as base64 has it, no blanks), or nothing.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::size_t size) {
    // The decoded length is at most three quarters of the text; anything longer cannot fit.
    if (text.size() > (size + 2) / 3 * 4) return std::nullopt;
    std::vector<std::uint8_t> bytes(size + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    if (end != text.data() + text.size() || length != size) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

// The next line without its line end ("\n", or "\r\n").
std::string_view next_line(std::string_view& rest) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool start_sodium() {
    // Safe to call from several threads and more than once; it only picks implementations.
    return sodium_init() >= 0;
}

}  // namespace

Result<ReleaseKey> parse_release_key(std::string_view text) {
    auto bytes = decode_base64(trimmed(text), 2 + 8 + 32);
    if (!bytes) return fail("the public key is not the base64 of a minisign key");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("the public key is not an Ed25519 minisign key");
    ReleaseKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.public_key.begin());
    return key;
}

Result<ReleaseSignature> parse_release_signature(std::string_view text) {
    std::string_view rest = text;
    if (!next_line(rest).starts_with(untrusted_prefix)) return fail("the first line is not an untrusted comment");
    auto signature_bytes = decode_base64(next_line(rest), 2 + 8 + 64);
    if (!signature_bytes) return fail("the second line is not the base64 of a minisign signature");
    const auto& bytes = *signature_bytes;
    ReleaseSignature signature;
    if (bytes[0] == 'E' && bytes[1] == 'd')
        signature.prehashed = false;
    else if (bytes[0] == 'E' && bytes[1] == 'D')
        signature.prehashed = true;
    else
        return fail("the signature is not an Ed25519 signature");
    std::copy_n(bytes.begin() + 2, 8, signature.key_id.begin());
    std::copy_n(bytes.begin() + 10, 64, signature.signature.begin());

    std::string_view comment = next_line(rest);
    if (!comment.starts_with(trusted_prefix)) return fail("the third line is not a trusted comment");
    signature.trusted_comment = comment.substr(trusted_prefix.size());
    auto global = decode_base64(next_line(rest), 64);
    if (!global) return fail("the fourth line is not the base64 of a signature");
    std::copy(global->begin(), global->end(), signature.global_signature.begin());
    while (!rest.empty())
        if (!trimmed(next_line(rest)).empty()) return fail("there is more after the fourth line");
    return signature;
}

Status check_release_signature(const ReleaseSignature& signature, const ReleaseKey& key, std::string_view message) {
    if (!start_sodium()) return fail("The signature checker cannot start.");
    // Only the prehashed form: one form is one less way in, and minisign itself has made it the
    // default and deprecated the other.
    if (!signature.prehashed) return fail(legacy_signature_message);
    if (signature.key_id != key.key_id) return fail("This release is not signed with the launcher's key.");

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.public_key.data()) != 0)
        return fail("SHA256SUMS.txt does not match its signature.");

    // The trusted comment is signed together with the signature, so it cannot be swapped for
    // another one (another version's) without the key.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.public_key.data()) != 0)
        return fail("The signature's trusted comment was changed after signing.");
    return {};
}

}  // namespace palmshore
