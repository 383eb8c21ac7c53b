/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time. sequence_length does all
 * the decoding: it returns the sequence's length, or 0 when no strict sequence starts there.
 * is_utf8 fails on the first 0, and utf8_replacing_invalid swaps in U+FFFD for one byte and
 * continues.
 */
#include "config_file/utf8_text.h"

#include <cstddef>

namespace palmshore {

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    // Lead bytes 0xC0 and 0xC1 fall through to 0 because they could only start overlong forms.
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    else if (first == 0xE0) length = 3, low = 0xA0;
    else if (first == 0xED) length = 3, high = 0x9F;  // no surrogates
    else if (first >= 0xE1 && first <= 0xEF) length = 3;
    else if (first == 0xF0) length = 4, low = 0x90;
    else if (first == 0xF4) length = 4, high = 0x8F;  // nothing above U+10FFFF
    else if (first >= 0xF1 && first <= 0xF3) length = 4;
    else return 0;
    if (at + length > bytes.size()) return 0;
    // E0, ED, F0 and F4 narrow the second byte's range; for example, E0 80 80 is refused because
    // 0x80 is below 0xA0.
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8_replacing_invalid(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_length(bytes, at);
        if (length == 0) {
            // Each bad byte is replaced on its own: a cut-off "E2 82" at the end gives two U+FFFD,
            // one for each byte.
            text += "\xEF\xBF\xBD";
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

}  // namespace palmshore
