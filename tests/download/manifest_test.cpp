/*
 * Checks the toolchain manifest reader: the compiled-in manifest parses into complete entries in a
 * fixed order, optional keys take their defaults, and each malformed text gives its exact prefixed
 * message. It also checks that target and archive paths are derived from the home folder, kind,
 * name and digest. The small texts are built by one_entry, which writes one well-formed [[file]]
 * table and appends any extra keys, so each case changes only what it tests.
 */
#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "util/hex.h"

namespace palmshore {
namespace {

// A well-formed 64-character lower-case hex digest; the bad-digest cases replace exactly these 64
// characters, so its length matters.
constexpr const char* digest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Extra keys go after sha256 in the same table, so passing a name key repeats an existing key,
// which the duplicate case relies on.
std::string one_entry(std::string_view extra_keys) {
    return fmt::format("[[file]]\nname = \"x\"\nkind = \"tool\"\nurl = \"http://h/x.zip\"\nsha256 = \"{}\"\n{}\n",
                       digest, extra_keys);
}

TEST(Manifest, CompiledInEntriesAreComplete) {
    auto entries = parse_manifest(compiled_manifest_text());
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_FALSE(entries->empty());
    for (const Entry& entry : *entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(is_sha256_hex(entry.sha256));  // lower case, or it would never verify
        EXPECT_FALSE(entry.url.empty());
    }
}

// The pins the game's build depends on, in the order the build plan lists them.
TEST(Manifest, CompiledInEntriesInOrder) {
    auto entries = parse_manifest(compiled_manifest_text());
    ASSERT_TRUE(entries) << entries.error();
    struct Expected {
        const char* name;
        EntryKind kind;
        bool strip;
        std::size_t mirrors;
    };
    // Each row gives name, kind, strip flag and mirror count in manifest order; a reordered, added
    // or dropped pin fails the size check or a row.
    const Expected expected[] = {
        {"llvm-mingw", EntryKind::Tool, true, 0},        {"cmake", EntryKind::Tool, true, 0},
        {"ninja", EntryKind::Tool, false, 0},            {"SDL", EntryKind::Dependency, true, 0},
        {"abseil-cpp", EntryKind::Dependency, true, 0},  {"dawn_prebuilt", EntryKind::Dependency, true, 0},
        {"fmt", EntryKind::Dependency, true, 0},         {"freetype", EntryKind::Dependency, true, 2},
        {"imgui", EntryKind::Dependency, true, 0},       {"libusb", EntryKind::Dependency, true, 0},
        {"png", EntryKind::Dependency, true, 0},         {"sqlite3", EntryKind::Dependency, true, 0},
        {"tracy", EntryKind::Dependency, true, 0},       {"xxhash", EntryKind::Dependency, true, 0},
        {"zlib", EntryKind::Dependency, true, 0},        {"zstd", EntryKind::Dependency, true, 0},
    };
    ASSERT_EQ(entries->size(), std::size(expected));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Entry& entry = (*entries)[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.kind, expected[i].kind);
        EXPECT_EQ(entry.strip, expected[i].strip);
        EXPECT_EQ(entry.mirrors.size(), expected[i].mirrors);
    }
    // Verified by digest alone, and weighed as 50 MiB in overall progress.
    EXPECT_FALSE((*entries)[1].size);
    EXPECT_FALSE((*entries)[2].size);
    // 0x3200000 is 52,428,800 bytes, which is 50 × 1024 × 1024, the estimate for an entry that
    // declares no size.
    EXPECT_EQ(entry_size_estimate((*entries)[1]), 0x3200000u);
    // The first pin declares its size, so it is weighed by that exact number rather than the 50
    // MiB default.
    EXPECT_EQ((*entries)[0].size, 187504083u);
}

TEST(Manifest, DefaultsAndOrder) {
    // The second table sets every optional key, plus an unknown key extra that is ignored rather
    // than refused.
    auto entries = parse_manifest(one_entry("") + "[[file]]\nname = \"y\"\nkind = \"dependency\"\n"
                                  "url = \"http://h/y.tar.gz\"\nmirrors = [\"http://m1/y\", \"http://m2/y\"]\n"
                                  "size = 1234\nsha256 = \"" + std::string(digest) + "\"\nstrip = true\nextra = 1\n");
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    const Entry& x = (*entries)[0];
    EXPECT_EQ(x.name, "x");
    EXPECT_EQ(x.kind, EntryKind::Tool);
    EXPECT_TRUE(x.mirrors.empty());
    EXPECT_FALSE(x.size);
    EXPECT_FALSE(x.strip);
    // Without a size the estimate falls back to 50 MiB; y below declares 1234 and is estimated at
    // exactly 1234.
    EXPECT_EQ(entry_size_estimate(x), 50u * 1024 * 1024);
    const Entry& y = (*entries)[1];
    EXPECT_EQ(y.kind, EntryKind::Dependency);
    EXPECT_EQ(y.mirrors, (std::vector<std::string>{"http://m1/y", "http://m2/y"}));
    EXPECT_EQ(y.size, 1234u);
    EXPECT_TRUE(y.strip);
    EXPECT_EQ(entry_size_estimate(y), 1234u);
}

TEST(Manifest, BadTextsGiveTheirMessages) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Reader and schema errors carry the "toolchain.toml is invalid: " prefix. The digest check
    // runs after a successful read, has its own prefix and names the entry. Both 63 characters and
    // 63 plus a non-hex g are refused.
    const Case cases[] = {
        {"[[file]]\nkind = \"tool\"\nurl = \"u\"\nsha256 = \"" + std::string(digest) + "\"\n",
         "toolchain.toml is invalid: missing field `name`"},
        {one_entry("").replace(one_entry("").find("\"tool\""), 6, "\"gadget\""),
         "toolchain.toml is invalid: unknown variant `gadget`, expected `tool` or `dependency`"},
        {one_entry("size = \"big\""), "toolchain.toml is invalid: invalid type: string \"big\", expected u64"},
        {one_entry("strip = 1"), "toolchain.toml is invalid: invalid type: integer `1`, expected a boolean"},
        {"title = 1\n", "toolchain.toml is invalid: missing field `file`"},
        {one_entry("").replace(one_entry("").find(digest), 64, std::string(63, 'a')),
         "toolchain.toml: bad sha256 for x"},
        {one_entry("").replace(one_entry("").find(digest), 64, std::string(63, 'a') + "g"),
         "toolchain.toml: bad sha256 for x"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        auto entries = parse_manifest(row.text);
        ASSERT_FALSE(entries);
        EXPECT_EQ(entries.error(), row.message);
    }
    // A reader error keeps the reader's own words after the prefix.
    auto broken = parse_manifest("[[file]\n");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("toolchain.toml is invalid: ")) << broken.error();
    // Repeating name inside one table is refused by the reader itself, so its message carries the
    // reader prefix.
    auto duplicate = parse_manifest(one_entry("name = \"again\""));
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(duplicate.error().starts_with("toolchain.toml is invalid: ")) << duplicate.error();
    // Upper case is accepted here; it only fails later, when compared with a computed digest.
    auto upper = parse_manifest(one_entry("").replace(one_entry("").find(digest), 64, std::string(64, 'A')));
    EXPECT_TRUE(upper);
}

TEST(Manifest, DerivedPaths) {
    Home home{"/data/home", false};
    Entry zlib{.name = "zlib", .kind = EntryKind::Dependency, .sha256 = digest};
    Entry cmake{.name = "cmake", .kind = EntryKind::Tool, .sha256 = digest};
    // Dependencies go under toolchain/deps/<name>; tools go directly under toolchain/<name>.
    EXPECT_EQ(entry_target(home, zlib), std::filesystem::path("/data/home/toolchain/deps/zlib"));
    EXPECT_EQ(entry_target(home, cmake), std::filesystem::path("/data/home/toolchain/cmake"));
    // The archive name is the entry name, a hyphen, the first 12 hex characters of the digest and
    // .archive: zlib with digest 0011…eeff gives zlib-001122334455.archive.
    EXPECT_EQ(entry_archive(home, zlib), std::filesystem::path("/data/home/toolchain/_downloads/zlib-001122334455.archive"));
    // Both entries share one digest, but their names differ, so they do not share a download file.
    EXPECT_NE(entry_archive(home, zlib), entry_archive(home, cmake));
}

}  // namespace
}  // namespace palmshore
