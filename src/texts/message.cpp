/*
 * Renders a Message by looking up its key's text in the language's table, walking that text into
 * plain runs and placeholders, and putting each placeholder's named argument in its place, written
 * according to the variant type it holds. Nested message lists render recursively in the same
 * language and are joined by the table's list separator, byte counts go through size_text, and
 * doubles get the language's decimal mark. The same walk also serves placeholders, which lists a
 * text's fields for the cross-language check.
 */
#include "texts/message.h"

#include <array>

#include <fmt/format.h>

#include "texts/text_table.h"

namespace palmshore {
namespace {

std::string find_value(const std::vector<MessageArg>& args, std::string_view name, std::string_view spec,
                       Language language);

// A number in the language's decimal mark: "74,9" where English writes "74.9".
std::string localised_number(std::string written, Language language) {
    const char* mark = text_of("number.decimal_mark", language);
    // English's own mark needs no change; only the first dot is replaced, so "74.9" with ","
    // becomes "74,9".
    if (std::string_view(mark) == ".") return written;
    if (auto dot = written.find('.'); dot != std::string::npos) written.replace(dot, 1, mark);
    return written;
}

template <typename Number>
std::string number_text(Number number, std::string_view spec) {
    if (spec.empty()) return fmt::format("{}", number);
    // The spec is wrapped into a run-time format string, ".1f" becoming "{:.1f}"; a spec the
    // number's type rejects makes fmt throw.
    return fmt::format(fmt::runtime(fmt::format("{{:{}}}", spec)), number);
}

std::string value_text(const MessageValue& value, std::string_view spec, Language language) {
    return std::visit(
        [&](const auto& held) -> std::string {
            using Held = std::decay_t<decltype(held)>;
            // Text values go in exactly as given, with no braces read inside them.
            if constexpr (std::is_same_v<Held, std::string>) return held;
            else if constexpr (std::is_same_v<Held, double>) return localised_number(number_text(held, spec), language);
            else if constexpr (std::is_same_v<Held, Bytes>) return size_text(held.count, language);
            else if constexpr (std::is_same_v<Held, MessageList>) {
                std::string joined;
                for (const Message& item : held) {
                    // The separator goes only between items, so an empty list writes nothing and a
                    // single item has no separator.
                    if (!joined.empty()) joined += text_of("list.separator", language);
                    joined += render(item, language);
                }
                return joined;
            } else return number_text(held, spec);
        },
        value.value);
}

std::string find_value(const std::vector<MessageArg>& args, std::string_view name, std::string_view spec,
                       Language language) {
    for (const MessageArg& arg : args)
        if (arg.name == name) return value_text(arg.value, spec, language);
    // A value the caller did not give shows as its placeholder, so the gap is seen, not hidden.
    return spec.empty() ? fmt::format("{{{}}}", name) : fmt::format("{{{}:{}}}", name, spec);
}

// Calls `literal` with each run of plain text and `field` with each placeholder's name and spec.
template <typename Literal, typename Field>
void walk(std::string_view text, Literal&& literal, Field&& field) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t brace = text.find_first_of("{}", i);
        if (brace == std::string_view::npos) {
            literal(text.substr(i));
            return;
        }
        literal(text.substr(i, brace - i));
        // A doubled brace, "{{" or "}}", writes one brace and skips both characters.
        if (brace + 1 < text.size() && text[brace + 1] == text[brace]) {
            literal(text.substr(brace, 1));
            i = brace + 2;
            continue;
        }
        // A lone "}" or a "{" with no closing brace after it is written literally instead of
        // starting a field.
        const std::size_t close = text[brace] == '{' ? text.find('}', brace) : std::string_view::npos;
        if (close == std::string_view::npos) {
            literal(text.substr(brace, 1));
            i = brace + 1;
            continue;
        }
        const std::string_view inside = text.substr(brace + 1, close - brace - 1);
        const std::size_t colon = inside.find(':');
        // The name ends at the first colon: "{value:.1f}" gives name "value" and spec ".1f"; with
        // no colon the spec is empty.
        field(inside.substr(0, colon), colon == std::string_view::npos ? std::string_view{} : inside.substr(colon + 1));
        i = close + 1;
    }
}

}  // namespace

std::string render_text(std::string_view key, Language language, const std::vector<MessageArg>& args) {
    std::string out;
    walk(
        text_of(key, language), [&](std::string_view part) { out += part; },
        [&](std::string_view name, std::string_view spec) { out += find_value(args, name, spec, language); });
    return out;
}

std::string render(const Message& message, Language language) {
    // An empty key writes nothing instead of being looked up.
    if (message.empty()) return {};
    return render_text(message.key, language, message.args);
}

std::string size_text(std::uint64_t bytes, Language language) {
    // Under 1024 the exact integer count is written with the bytes text.
    if (bytes < 1024) return render_text("size.bytes", language, {{"count", bytes}});
    static constexpr std::array<const char*, 4> units{"size.kb", "size.mb", "size.gb", "size.tb"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Each step divides by 1024 until the value is under 1024 or TB is reached: 282419 bytes gives
    // 275.8 KB, while 2^50 bytes stops at TB as 1024.
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    return render_text(units[unit], language, {{"value", value}});
}

std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> found;
    walk(
        text, [](std::string_view) {},
        [&](std::string_view name, std::string_view spec) {
            // The spec is kept with the name, so a translation that formats a number differently
            // from English shows up as a different entry.
            found.push_back(spec.empty() ? std::string(name) : fmt::format("{}:{}", name, spec));
        });
    return found;
}

}  // namespace palmshore
