/*
 * Parses one language table from JSON without exceptions, checking that "code", "name" and
 * "system_language" are strings and that "texts" is an object whose every value is a string. The
 * first problem found is returned as the failure message, and no partial table comes back.
 */
#include "texts/text_table.h"

#include <nlohmann/json.hpp>

namespace palmshore {

Result<TextTable> parse_text_table(std::string_view json) {
    // With exceptions off, malformed JSON yields a discarded value instead of throwing, which the
    // next line turns into a failure.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return fail("the table is not a JSON object");
    TextTable table;
    for (auto [field, target] : {std::pair{"code", &table.code}, std::pair{"name", &table.name},
                                 std::pair{"system_language", &table.system_language}}) {
        const auto found = document.find(field);
        // A missing field and a field that is not a string fail alike, and the message names the
        // field.
        if (found == document.end() || !found->is_string()) return fail(std::string("no text \"") + field + "\"");
        *target = found->get<std::string>();
    }
    const auto texts = document.find("texts");
    if (texts == document.end() || !texts->is_object()) return fail("no object \"texts\"");
    for (const auto& [key, text] : texts->items()) {
        // A single non-string text rejects the whole table.
        if (!text.is_string()) return fail("the text of \"" + key + "\" is not a string");
        table.texts.emplace(key, text.get<std::string>());
    }
    return table;
}

}  // namespace palmshore
