// Serves both sides of the platform layer: plain byte arithmetic, no system calls.
#include "platform/utf8.h"

#include <cstdint>

namespace palmshore::platform {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at the start of `text`, or 0 when it is ill-formed; then
// `consumed` is the length of the maximal ill-formed part (at least 1) to replace.
std::size_t sequence_length(std::string_view text, std::size_t& consumed) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;         // no overlong forms
        if (lead == 0xED) high = 0x9F;        // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;         // no overlong forms
        if (lead == 0xF4) high = 0x8F;        // nothing above U+10FFFF
    } else {
        return 0;  // a continuation byte, C0, C1 or F5 to FF cannot start a sequence
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size()) return 0;
        const auto byte = static_cast<std::uint8_t>(text[k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return 0;
        consumed = k + 1;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0, consumed; i < text.size();) {
        const std::size_t length = sequence_length(text.substr(i), consumed);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string valid_utf8(std::string_view text) {
    if (is_valid_utf8(text)) return std::string(text);
    std::string repaired;
    repaired.reserve(text.size() + 8);
    for (std::size_t i = 0, consumed; i < text.size();) {
        const std::size_t length = sequence_length(text.substr(i), consumed);
        if (length == 0) {
            repaired += replacement;
            i += consumed;
        } else {
            repaired.append(text, i, length);
            i += length;
        }
    }
    return repaired;
}

}  // namespace palmshore::platform
