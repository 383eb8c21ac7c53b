#include "texts/failure_text.h"

#include <algorithm>
#include <array>
#include <regex>

#include "texts/text_table.h"

namespace palmshore {
namespace {

// What a value of a given name can hold. Counts and codes are digits and an address has no
// spaces, so that "{address}: {reason}" does not swallow a sentence that only has a colon in it.
std::string value_pattern(std::string_view name) {
    static constexpr std::array<std::string_view, 10> counts{"status", "count", "code",  "done",  "total",
                                                             "limit",  "arrived", "size", "more", "expected"};
    if (std::ranges::find(counts, name) != counts.end()) return "(-?[0-9]+)";
    if (name == "address") return R"((https?://\S+))";
    return R"(([\s\S]*?))";
}

// Values that may hold another of our sentences; the rest (paths, names) are never read into.
bool holds_sentence(std::string_view name) {
    return name == "error" || name == "reason" || name == "attempts";
}

struct Sentence {
    std::string key;
    std::regex pattern;
    std::vector<std::string> names;
    std::size_t literal_length = 0;
    bool several_lines = false;
};

Sentence sentence_of(const std::string& key, std::string_view text) {
    Sentence sentence{key, {}, {}, 0, text.find('\n') != std::string_view::npos};
    std::string pattern;
    std::size_t i = 0;
    auto literal = [&](std::string_view part) {
        sentence.literal_length += part.size();
        for (char c : part) {
            if (std::string_view(R"(\^$.|?*+()[]{}/)").find(c) != std::string_view::npos) pattern += '\\';
            pattern += c;
        }
    };
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == std::string_view::npos || open + 1 >= text.size()) {
            literal(text.substr(i));
            break;
        }
        literal(text.substr(i, open - i));
        if (text[open + 1] == '{') {
            literal("{");
            i = open + 2;
            continue;
        }
        const std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) {
            literal(text.substr(open));
            break;
        }
        const std::string name(text.substr(open + 1, close - open - 1));
        pattern += value_pattern(name);
        sentence.names.push_back(name);
        i = close + 1;
    }
    sentence.pattern = std::regex(pattern, std::regex::ECMAScript | std::regex::optimize);
    return sentence;
}

// The English "failure." sentences, the most specific (the most fixed text) first, so that
// "Cannot start the game: {error}" wins over "Cannot start {program}: {reason}".
const std::vector<Sentence>& sentences() {
    static const std::vector<Sentence> all = [] {
        std::vector<Sentence> found;
        for (const auto& [key, text] : table_of(Language{}).texts)
            if (key.starts_with("failure.")) found.push_back(sentence_of(key, text));
        std::ranges::stable_sort(found, std::greater<>{}, &Sentence::literal_length);
        return found;
    }();
    return all;
}

Message read_failure(std::string_view text, int depth);

MessageValue read_value(const std::string& name, std::string value, int depth) {
    if (!holds_sentence(name)) return MessageValue(std::move(value));
    return MessageValue(MessageList{read_failure(value, depth + 1)});
}

Message read_failure(std::string_view text, int depth) {
    // Each level takes fixed text away, so the depth stays small; the cap only guards the stack.
    // Text of several lines is one of our sentences only if that sentence has several lines too;
    // otherwise each line is read alone, as lists of attempts are written one a line.
    const bool several_lines = text.find('\n') != std::string_view::npos;
    if (depth < 8) {
        for (const Sentence& sentence : sentences()) {
            if (several_lines && !sentence.several_lines) continue;
            std::match_results<std::string_view::const_iterator> found;
            if (!std::regex_match(text.begin(), text.end(), found, sentence.pattern)) continue;
            Message message(sentence.key);
            for (std::size_t n = 0; n < sentence.names.size(); ++n)
                message.args.push_back({sentence.names[n], read_value(sentence.names[n], found[n + 1].str(), depth)});
            return message;
        }
        if (const std::size_t newline = text.find('\n'); newline != std::string_view::npos)
            return Message("text.lines", {{"first", MessageList{read_failure(text.substr(0, newline), depth + 1)}},
                                          {"rest", MessageList{read_failure(text.substr(newline + 1), depth + 1)}}});
    }
    return Message("text.as_is", {{"text", std::string(text)}});
}

}  // namespace

Message failure_message(std::string_view text) { return read_failure(text, 0); }

}  // namespace palmshore
