#include "texts/language.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "texts/text_table.h"

namespace palmshore {
namespace {

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Parsed once, on first use from whichever thread; read-only afterwards. A table that does not
// parse is left out (the table test names it), so the others and the English fallback still work.
std::vector<TextTable>& tables() {
    static std::vector<TextTable> parsed = [] {
        std::vector<TextTable> list;
        for (std::string_view json : embedded_text_tables())
            if (auto table = parse_text_table(json)) list.push_back(std::move(*table));
        std::ranges::sort(list, [](const TextTable& a, const TextTable& b) {
            if ((a.code == "en") != (b.code == "en")) return a.code == "en";
            return a.code < b.code;
        });
        if (list.empty() || list.front().code != "en") list.insert(list.begin(), TextTable{"en", "English", "en", {}});
        return list;
    }();
    return parsed;
}

}  // namespace

std::span<const TextTable> text_tables() { return tables(); }

void add_text_table(TextTable table) {
    if (!language_with_code(table.code)) tables().push_back(std::move(table));
}

const TextTable& table_of(Language language) {
    const auto& list = tables();
    return language.index < list.size() ? list[language.index] : list.front();
}

std::optional<Language> language_with_code(std::string_view code) {
    const std::string wanted = lower_ascii(code);
    const auto& list = tables();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (lower_ascii(list[i].code) == wanted) return Language{i};
    // "pt" for "pt-BR": the language without its region.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (lower_ascii(list[i].code).substr(0, list[i].code.find('-')) == wanted) return Language{i};
    return std::nullopt;
}

std::optional<Language> language_for_system(std::string_view primary) {
    const std::string wanted = lower_ascii(primary);
    const auto& list = tables();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (lower_ascii(list[i].system_language) == wanted) return Language{i};
    return std::nullopt;
}

std::string_view language_code(Language language) { return table_of(language).code; }
std::string_view language_name(Language language) { return table_of(language).name; }

const std::string* find_text(std::string_view key, Language language) {
    const auto& own = table_of(language).texts;
    if (auto found = own.find(key); found != own.end()) return &found->second;
    const auto& english = tables().front().texts;
    if (auto found = english.find(key); found != english.end()) return &found->second;
    return nullptr;
}

const char* text_of(std::string_view key, Language language) {
    if (const std::string* text = find_text(key, language)) return text->c_str();
    // An unknown key is drawn as itself; kept so that the pointer outlives the frame.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> unknown;
    std::lock_guard lock(mutex);
    return unknown.emplace(key).first->c_str();
}

}  // namespace palmshore
