// One language's texts as read from its JSON table.
//
//   {"code": "es", "name": "Español", "system_language": "es",
//    "texts": {"your_disc": "Tu disco", ...}}
//
// "system_language" is the primary language of a system interface that opens in this table.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace palmshore {

struct TextTable {
    std::string code;
    std::string name;
    std::string system_language;
    std::map<std::string, std::string, std::less<>> texts;
};

// A table from its JSON text; the message says what is wrong with it.
Result<TextTable> parse_text_table(std::string_view json);

// The JSON text of every table compiled into the program, in no particular order.
std::span<const std::string_view> embedded_text_tables();

}  // namespace palmshore
