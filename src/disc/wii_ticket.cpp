/*
 * parse_ticket copies the encrypted title key, title id and common key index from fixed offsets of
 * the ticket and marks it as development when its issuer matches development_ticket_issuer.
 * decrypt_title_key then picks the common key by that index and kind, and decrypts the 16-byte
 * title key with AES-CBC.
 */
#include "disc/wii_ticket.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "disc/aes_cbc.h"

namespace palmshore::disc {

Result<Ticket> parse_ticket(std::span<const std::uint8_t> bytes) {
    // A longer span is accepted; only its first ticket_size bytes are looked at.
    if (bytes.size() < ticket_size) return fail("the partition ticket is truncated");
    Ticket ticket;
    std::copy_n(bytes.begin() + 0x1BF, 16, ticket.encrypted_title_key.begin());
    std::copy_n(bytes.begin() + 0x1DC, 8, ticket.title_id.begin());
    ticket.common_key_index = bytes[0x1F1];
    // The issuer is a NUL-terminated name in a 0x40-byte field.
    const char* issuer = reinterpret_cast<const char*>(bytes.data() + 0x140);
    // Bounding the scan at 0x40 keeps an unterminated issuer from running past its field; it then
    // counts as 64 characters.
    std::size_t issuer_length = strnlen(issuer, 0x40);
    ticket.development = std::string_view(issuer, issuer_length) == development_ticket_issuer;
    return ticket;
}

Result<AesKey> decrypt_title_key(const Ticket& ticket) {
    auto key = common_key(ticket.common_key_index, ticket.development);
    if (!key) return fail(fmt::format("unknown common key index {} in the partition ticket", ticket.common_key_index));
    auto aes = AesCbcDecryptor::create(*key);
    if (!aes) return fail(aes.error());
    // Zero-initialised, so the IV is the 8-byte title id followed by eight zero bytes.
    std::array<std::uint8_t, 16> iv{};
    std::copy(ticket.title_id.begin(), ticket.title_id.end(), iv.begin());
    AesKey title_key{};
    if (auto done = aes->decrypt(iv, ticket.encrypted_title_key, title_key); !done) return fail(done.error());
    return title_key;
}

}  // namespace palmshore::disc
