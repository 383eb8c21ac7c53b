// Windows side only: see console_text.h.
#include "platform/windows/console_text.h"

#include "platform/windows/win_text.h"

namespace palmshore::platform::windows {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes the character that `lead` begins has; 0 for a byte that begins none.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Where an unfinished character begins at the end of `text`, or text.size() when none does.
std::size_t unfinished_tail(std::string_view text) {
    std::size_t start = text.size();
    // A character has at most three continuation bytes; look no further back than that.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (is_continuation(byte)) continue;
        const std::size_t length = sequence_length(byte);
        if (length > back) start = text.size() - back;
        break;
    }
    return start;
}

}  // namespace

std::wstring console_piece(std::string& pending, std::string_view utf8) {
    std::string text = std::move(pending);
    text.append(utf8);
    const std::size_t tail = unfinished_tail(text);
    pending = text.substr(tail);
    text.resize(tail);
    return widen(text);
}

}  // namespace palmshore::platform::windows
