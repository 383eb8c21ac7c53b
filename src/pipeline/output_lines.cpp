#include "pipeline/output_lines.h"

#include <cstring>

#include "util/utf8_text.h"

namespace palmshore {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where to cut a text longer than the limit: at the limit, or just before a letter that would
// straddle it.
std::size_t cut_point(std::string_view text) {
    std::size_t cut = max_line_bytes;
    for (std::size_t back = 0; back < 3 && is_continuation(text[cut]); ++back) --cut;
    return is_continuation(text[cut]) ? max_line_bytes : cut;
}

// Emits the pieces of `text` that are longer than the limit; gives back what is left.
std::string_view emit_long_pieces(std::string_view text, std::vector<std::string>& lines) {
    while (text.size() > max_line_bytes) {
        const std::size_t cut = cut_point(text);
        append_valid_utf8(lines.emplace_back(), text.substr(0, cut));
        text.remove_prefix(cut);
    }
    return text;
}

void emit_line(std::string_view raw, std::vector<std::string>& lines) {
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    append_valid_utf8(lines.emplace_back(), emit_long_pieces(raw, lines));
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
    while (!bytes.empty()) {
        const void* found = std::memchr(bytes.data(), '\n', bytes.size());
        if (found == nullptr) {
            pending_.append(bytes);
            const std::string_view rest = emit_long_pieces(pending_, lines);
            if (rest.size() != pending_.size()) pending_.erase(0, pending_.size() - rest.size());
            return;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        if (pending_.empty()) {
            emit_line(bytes.substr(0, end), lines);
        } else {
            pending_.append(bytes.substr(0, end));
            emit_line(pending_, lines);
            pending_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::finish(std::vector<std::string>& lines) {
    if (!pending_.empty()) emit_line(pending_, lines);
    pending_.clear();
}

}  // namespace palmshore
