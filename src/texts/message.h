// A text handed up by the lower modules: the key of a sentence in the text tables and the values
// that go into it, not the finished sentence. The window renders it in its language, the console
// commands and the log in English.
//
// In a table's text, "{name}" stands for the value called name and "{name:spec}" for a number
// written with fmt's spec (".1f"); "{{" and "}}" are the braces themselves. Byte counts are
// written with the table's size units, nested messages in the same language.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "texts/language.h"

namespace palmshore {

struct Message;

// A count of bytes, written "{} B", then KB, MB, GB, TB at powers of 1024.
struct Bytes {
    std::uint64_t count = 0;
};

// Several messages, written one after the other with the table's list separator (", ").
using MessageList = std::vector<Message>;

struct MessageValue {
    std::variant<std::string, long long, unsigned long long, double, Bytes, MessageList> value;

    // Defined below, once Message is complete: building the variant needs its every member's
    // destructor, and clang asks for it here already.
    MessageValue(std::string text);
    MessageValue(std::string_view text);
    MessageValue(const char* text);
    template <std::signed_integral T>
    MessageValue(T number);
    template <std::unsigned_integral T>
    MessageValue(T number);
    MessageValue(double number);
    MessageValue(Bytes bytes);
    MessageValue(MessageList list);
};

struct MessageArg {
    std::string name;
    MessageValue value;
};

struct Message {
    std::string key;
    std::vector<MessageArg> args;

    Message() = default;
    Message(std::string key_, std::vector<MessageArg> args_ = {}) : key(std::move(key_)), args(std::move(args_)) {}
    Message(const char* key_) : key(key_) {}
    bool empty() const { return key.empty(); }
};

inline MessageValue::MessageValue(std::string text) : value(std::move(text)) {}
inline MessageValue::MessageValue(std::string_view text) : value(std::string(text)) {}
inline MessageValue::MessageValue(const char* text) : value(std::string(text)) {}
template <std::signed_integral T>
MessageValue::MessageValue(T number) : value(static_cast<long long>(number)) {}
template <std::unsigned_integral T>
MessageValue::MessageValue(T number) : value(static_cast<unsigned long long>(number)) {}
inline MessageValue::MessageValue(double number) : value(number) {}
inline MessageValue::MessageValue(Bytes bytes) : value(bytes) {}
inline MessageValue::MessageValue(MessageList list) : value(std::move(list)) {}

// The message in `language`; a key that no table knows is written as it is. An empty message is
// an empty text.
std::string render(const Message& message, Language language);
// The same in English, the console's and the log's language.
inline std::string english(const Message& message) { return render(message, Language{}); }

// A table text with its values, for texts that need no Message around them.
std::string render_text(std::string_view key, Language language, const std::vector<MessageArg>& args = {});

// The bytes in a language's units and decimal mark ("275.8 KB" in English).
std::string size_text(std::uint64_t bytes, Language language);

// The placeholders of a text, "name" or "name:spec" each, in the order they appear; for the
// check that every language asks for the same values as English.
std::vector<std::string> placeholders(std::string_view text);

}  // namespace palmshore
