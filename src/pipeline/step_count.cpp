/*
 * Recognises a Ninja status line's leading bracket and takes out its two counts. parse_step_count
 * finds the bracket and the slash, and parse_count checks each half strictly before converting it
 * with std::from_chars.
 */
#include "pipeline/step_count.h"

#include <charconv>

namespace palmshore {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // Example: for "  12 ", first is 2 and the last non-blank is 3, so substr(2, 2) gives "12".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint64_t> parse_count(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // After trimming and the optional plus, only ASCII digits may remain, so "1 2" or "-3" gives
    // nothing.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A count past 2^64 - 1 makes from_chars report result_out_of_range, which also gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<StepCount> parse_step_count(std::string_view line) {
    if (!line.starts_with('[')) return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[12/345] Building", close is 7 and inside is "12/345"; the first ']' ends the bracket.
    const std::string_view inside = line.substr(1, close - 1);
    const auto slash = inside.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto done = parse_count(inside.substr(0, slash));
    auto total = parse_count(inside.substr(slash + 1));
    // A bad half on either side discards the whole pair.
    if (!done || !total) return std::nullopt;
    return StepCount{*done, *total};
}

}  // namespace palmshore
