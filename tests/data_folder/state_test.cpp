/*
 * Tests launcher-state.json. save_state writes a State as fixed, sorted JSON in the home folder.
 * parse_state reads either that object or a four-element array form and returns nullopt for
 * anything else. load_state falls back to the empty State when the file is missing or damaged.
 * Also covered are stage_is_current, which compares a stored stage fingerprint, and
 * installed_game_is_stale.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data_folder/state.h"
#include "support/temp_dir.h"
#include "util/version.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

State full_install() {
    State state;
    // Inserted out of order: the file lists them sorted.
    for (const char* key : {"translate", "configure", "install", "extract", "toolchain"})
        state.stages[key] = std::string("fp-") + key;
    state.image = "C:\\Games\\disc.rvz";
    state.installed_at = 1765400000;
    state.built_version = "0.1.0";
    return state;
}

TEST(StateFile, IsWrittenByteForByte) {
    TempDir dir;
    const Home home{dir.path(), false};
    ASSERT_TRUE(save_state(home, full_install()));
    // Two-space indentation, stages sorted by name, backslashes escaped, and no newline after the
    // closing brace.
    const std::string expected =
        "{\n"
        "  \"stages\": {\n"
        "    \"configure\": \"fp-configure\",\n"
        "    \"extract\": \"fp-extract\",\n"
        "    \"install\": \"fp-install\",\n"
        "    \"toolchain\": \"fp-toolchain\",\n"
        "    \"translate\": \"fp-translate\"\n"
        "  },\n"
        "  \"image\": \"C:\\\\Games\\\\disc.rvz\",\n"
        "  \"installed_at\": 1765400000,\n"
        "  \"built_version\": \"0.1.0\"\n"
        "}";
    EXPECT_EQ(read_text(dir / "launcher-state.json"), expected);
    // Loading the saved file gives back a State equal to the one saved.
    EXPECT_EQ(load_state(home), full_install());

    ASSERT_TRUE(save_state(home, State{}));
    // An empty State writes an empty stages object and null for each optional member.
    EXPECT_EQ(read_text(dir / "launcher-state.json"),
              "{\n  \"stages\": {},\n  \"image\": null,\n  \"installed_at\": null,\n  \"built_version\": null\n}");
}

TEST(StateFile, DamagedFilesLoadAsTheEmptyState) {
    // Each text must be rejected by parse_state and load as the empty State. The list covers wrong
    // types, duplicate keys, and a negative or fractional time. It also covers
    // 18446744073709551616, one past the largest 64-bit unsigned value. The rest are trailing
    // text, an unclosed brace, and arrays of 0, 1, 3 or 5 elements.
    const char* damaged[] = {
        "",
        "null",
        "[]x",
        "{\"stages\": []}",
        "{\"stages\": null}",
        "{\"stages\": {\"extract\": 5}}",
        "{\"image\": \"a\", \"image\": \"b\"}",
        "{\"image\": 5}",
        "{\"installed_at\": -1}",
        "{\"installed_at\": 1.5}",
        "{\"installed_at\": 18446744073709551616}",
        "{\"built_version\": true}",
        "{} {}",
        "[{}, null, null, null, \"extra\"]",
        "[]",
        "[{}]",
        "[{}, null, null]",
        "{\"stages\": {\"a\": \"b\"}",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_state(text), std::nullopt);
        TempDir dir;
        write_text(dir / "launcher-state.json", text);
        EXPECT_EQ(load_state(Home{dir.path(), false}), State{});
    }
    TempDir empty;
    // A home folder that does not exist also loads as the empty State.
    EXPECT_EQ(load_state(Home{empty / "no such home", false}), State{});
}

TEST(StateFile, ToleratesOrderExtrasWhiteSpaceAndTheArrayForm) {
    // Surrounding whitespace, any member order and unknown members are accepted. Members left out
    // load as empty or nullopt.
    auto state = parse_state(" \n{\"built_version\": \"0.0.9\", \"extra\": [1, 2], \"stages\": {\"b\": \"2\", \"a\": \"1\"}}\n ");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->built_version, "0.0.9");
    EXPECT_EQ(state->stages.size(), 2u);
    EXPECT_EQ(state->image, std::nullopt);
    EXPECT_EQ(state->installed_at, std::nullopt);

    auto only_version = parse_state("{\"built_version\": \"0.1.0\"}");
    ASSERT_TRUE(only_version);
    EXPECT_TRUE(only_version->stages.empty());

    // The array form is read by position: stages, image, installed_at, built_version, with null
    // for an absent value.
    auto array = parse_state("[{\"install\": \"9\"}, \"disc.iso\", 9, null]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->image, "disc.iso");
    EXPECT_EQ(array->installed_at, 9u);
    EXPECT_EQ(array->built_version, std::nullopt);

    // An extra member is forgotten by the next save.
    TempDir dir;
    write_text(dir / "launcher-state.json", "{\"extra\": 1, \"image\": \"x\"}");
    const Home home{dir.path(), false};
    ASSERT_TRUE(save_state(home, load_state(home)));
    // save_state writes only the known members, so the extra member read earlier is gone.
    EXPECT_EQ(read_text(dir / "launcher-state.json").find("extra"), std::string::npos);
}

TEST(StateFile, StageIsCurrentOnlyForTheSameFingerprint) {
    State state;
    state.stages["extract"] = "abc";
    // A stage is current only when it is recorded with an equal fingerprint; an unrecorded stage
    // is not current.
    EXPECT_TRUE(stage_is_current(state, "extract", "abc"));
    EXPECT_FALSE(stage_is_current(state, "extract", "abd"));
    EXPECT_FALSE(stage_is_current(state, "translate", "abc"));
}

TEST(StateFile, AnImagePathThatIsNotTextCannotBeSaved) {
    TempDir dir;
    State state;
    // 0xFF cannot appear in UTF-8, so this image path cannot be written as JSON text. The save
    // fails before any file appears.
    state.image = std::string("bad\xff name");
    auto saved = save_state(Home{dir.path(), false}, state);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(fs::exists(dir / "launcher-state.json"));
}

TEST(InstalledGame, IsStaleOnlyWhenAnotherVersionBuiltThePackagedSource) {
    TempDir dir;
    const Home home{dir.path(), false};
    const SourceDecision package{SourceDecision::Kind::Package, dir / "source"};
    const SourceDecision checkout{SourceDecision::Kind::Checkout, dir / "checkout"};
    State older;
    older.built_version = "0.0.1";
    State current;
    current.built_version = launcher_version;

    // Stale requires three things: an installed program, a Package source, and a built_version
    // other than launcher_version, with an absent one counting as other. With a checkout or a
    // default SourceDecision the same older state is not stale.
    EXPECT_FALSE(installed_game_is_stale(home, older, package));  // nothing installed
    write_text(installed_game_path(home), "program");
    EXPECT_TRUE(installed_game_is_stale(home, older, package));
    EXPECT_TRUE(installed_game_is_stale(home, State{}, package));
    EXPECT_FALSE(installed_game_is_stale(home, current, package));
    EXPECT_FALSE(installed_game_is_stale(home, older, checkout));
    EXPECT_FALSE(installed_game_is_stale(home, older, SourceDecision{}));
}

}  // namespace
}  // namespace palmshore
