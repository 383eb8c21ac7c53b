/*
 * Turns toolchain TOML text into a list of Entry records. read_entries parses the document and
 * walks its `file` array, and read_entry checks each table's fields in a fixed order, returning
 * the first problem it finds. parse_manifest puts "toolchain.toml is invalid: " before any such
 * message and then checks every digest's form. load_manifest runs this on the program's own text
 * and aborts on any failure, so its callers never see an error.
 */
#include "manifest/manifest.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace palmshore {

namespace {

// What a value is, for "invalid type" messages: the kind, and the value itself when it is short.
std::string describe(const toml::node& node) {
    // The checks run in this order: string, integer, floating point, boolean, sequence, map.
    // Whatever is left can only be a date or time. An integer 5, for example, is described as
    // "integer `5`".
    if (auto text = node.as_string()) return fmt::format("string \"{}\"", text->get());
    if (auto number = node.as_integer()) return fmt::format("integer `{}`", number->get());
    if (auto number = node.as_floating_point()) return fmt::format("floating point `{}`", number->get());
    if (auto flag = node.as_boolean()) return fmt::format("boolean `{}`", flag->get());
    if (node.is_array()) return "sequence";
    if (node.is_table()) return "map";
    return "date or time";
}

std::string invalid_type(const toml::node& node, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(node), expected);
}

Result<std::string> read_string(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    // The required fields (name, kind, url and sha256) go through here. The optional ones use
    // table->get directly, so leaving one out keeps the Entry default.
    if (node == nullptr) return fail(fmt::format("missing field `{}`", key));
    if (auto text = node->as_string()) return text->get();
    return fail(invalid_type(*node, "a string"));
}

Result<Entry> read_entry(const toml::node& node) {
    const toml::table* table = node.as_table();
    // An array element that is not a table fails the whole manifest, not just this entry.
    if (table == nullptr) return fail(invalid_type(node, "struct Entry"));
    Entry entry;

    auto name = read_string(*table, "name");
    if (!name) return fail(name.error());
    entry.name = std::move(*name);

    auto kind = read_string(*table, "kind");
    if (!kind) return fail(kind.error());
    // Only the exact lower-case words are accepted. "Tool" is reported as an unknown variant.
    if (*kind == "tool") entry.kind = EntryKind::Tool;
    else if (*kind == "dependency") entry.kind = EntryKind::Dependency;
    else return fail(fmt::format("unknown variant `{}`, expected `tool` or `dependency`", *kind));

    auto url = read_string(*table, "url");
    if (!url) return fail(url.error());
    entry.url = std::move(*url);

    if (const toml::node* mirrors = table->get("mirrors")) {
        const toml::array* list = mirrors->as_array();
        if (list == nullptr) return fail(invalid_type(*mirrors, "a sequence"));
        // A single mirror that is not a string fails the entry, even when the other mirrors are
        // fine.
        for (const toml::node& mirror : *list) {
            auto text = mirror.as_string();
            if (text == nullptr) return fail(invalid_type(mirror, "a string"));
            entry.mirrors.push_back(text->get());
        }
    }

    if (const toml::node* size = table->get("size")) {
        auto number = size->as_integer();
        if (number == nullptr) return fail(invalid_type(*size, "u64"));
        // This check must come before the cast, because the cast would wrap a negative value: -1
        // would become 18446744073709551615.
        if (number->get() < 0) return fail(fmt::format("invalid value: integer `{}`, expected u64", number->get()));
        entry.size = static_cast<std::uint64_t>(number->get());
    }

    auto sha256 = read_string(*table, "sha256");
    if (!sha256) return fail(sha256.error());
    entry.sha256 = std::move(*sha256);

    // When strip is absent it stays false, and the top folder is kept.
    if (const toml::node* strip = table->get("strip")) {
        auto flag = strip->as_boolean();
        if (flag == nullptr) return fail(invalid_type(*strip, "a boolean"));
        entry.strip = flag->get();
    }
    return entry;
}

// Upper case passes here but never verifies: digests are compared as lower-case text.
bool is_hex_digest(std::string_view text) {
    // The length must be exactly 64. isxdigit accepts both cases.
    if (text.size() != 64) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

Result<std::vector<Entry>> read_entries(std::string_view text) {
    toml::table document;
    try {
        // The name is used only as the source in the parser's error. The message gives its own
        // line and column, counted from 1.
        document = toml::parse(text, std::string_view{"toolchain.toml"});
    } catch (const toml::parse_error& error) {
        const auto& where = error.source().begin;
        return fail(fmt::format("{} at line {} column {}", error.description(), where.line, where.column));
    }
    const toml::node* files = document.get("file");
    // An empty `file` array is valid and gives an empty list.
    if (files == nullptr) return fail("missing field `file`");
    const toml::array* list = files->as_array();
    if (list == nullptr) return fail(invalid_type(*files, "a sequence"));
    std::vector<Entry> entries;
    for (const toml::node& node : *list) {
        auto entry = read_entry(node);
        // Reading stops at the first bad entry, and the entries read before it are dropped.
        if (!entry) return fail(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace

Result<std::vector<Entry>> parse_manifest(std::string_view text) {
    auto entries = read_entries(text);
    if (!entries) return fail(fmt::format("toolchain.toml is invalid: {}", entries.error()));
    // Digests are checked only after every entry has parsed, so a shape error is always reported
    // before a digest error.
    for (const Entry& entry : *entries)
        if (!is_hex_digest(entry.sha256)) return fail(fmt::format("toolchain.toml: bad sha256 for {}", entry.name));
    return entries;
}

std::vector<Entry> load_manifest() {
    auto entries = parse_manifest(compiled_manifest_text());
    if (!entries) {
        // The text is part of the program: nothing the user does can repair it.
        std::fputs(fmt::format("{}\n", entries.error()).c_str(), stderr);
        std::abort();
    }
    return std::move(*entries);
}

}  // namespace palmshore
