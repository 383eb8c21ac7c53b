#include "util/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace palmshore {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the run of ASCII bytes at the start of `bytes`; build output is mostly ASCII, so this
// is where the time goes.
std::size_t ascii_prefix(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

// The number of bytes of a well-formed sequence at the start of `bytes`, or the negated length of
// its maximal ill-formed prefix (at least 1).
long sequence_length(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    long length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;         // no overlong forms
        else if (lead == 0xED) high = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        else if (lead == 0xF4) high = 0x8F;   // nothing past U+10FFFF
    } else {
        return -1;
    }
    for (long k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= bytes.size()) return -k;
        const auto next = static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]);
        const bool fits = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!fits) return -k;
    }
    return length;
}

}  // namespace

void append_valid_utf8(std::string& text, std::string_view bytes) {
    text.reserve(text.size() + bytes.size());
    while (!bytes.empty()) {
        std::size_t plain = ascii_prefix(bytes);
        while (plain < bytes.size()) {
            long length = sequence_length(bytes.substr(plain));
            if (length < 0) break;
            plain += static_cast<std::size_t>(length);
            plain += ascii_prefix(bytes.substr(plain));
        }
        text.append(bytes.substr(0, plain));
        bytes.remove_prefix(plain);
        if (bytes.empty()) break;
        text.append(replacement);
        bytes.remove_prefix(static_cast<std::size_t>(-sequence_length(bytes)));
    }
}

}  // namespace palmshore
