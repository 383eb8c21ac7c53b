/*
 * Reads version text into a Version: it trims the text, drops the leading v characters, splits it
 * into pieces and reads the first three pieces as numbers.
 */
#include "download/release_version.h"

#include <charconv>
#include <vector>

namespace palmshore {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A whole piece of decimal digits that fits 64 bits. (A "+" sign cannot reach here: the text
// was already split at every "+".)
std::optional<std::uint64_t> number(std::string_view piece) {
    // An empty piece, as between the dots of "1..2", gives nothing. from_chars also refuses values
    // past 64 bits.
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// Splits at each separator and keeps empty pieces: "1.2-" gives "1", "2" and an empty piece.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.' || text[i] == '+' || text[i] == '-') {
            result.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return result;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    // Trimming happens before the v is removed, so " v1.2" parses but "v 1.2" does not.
    text = trimmed(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    auto parts = pieces(text);
    if (parts.size() < 2) return std::nullopt;
    auto major = number(parts[0]);
    auto minor = number(parts[1]);
    if (!major || !minor) return std::nullopt;
    std::uint64_t patch = 0;
    // Only the third piece may fail without failing the whole version: "1.2.x" gives 1.2.0. Any
    // pieces after the third are ignored.
    if (parts.size() > 2) patch = number(parts[2]).value_or(0);
    return Version{*major, *minor, patch};
}

}  // namespace palmshore
