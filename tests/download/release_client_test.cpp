// The release service client: versions, notes, the release's JSON shape, the text download with
// its size limit, and check-update run as a user runs it against a real local server.
#include "download/release_client.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <iostream>

#include <fmt/format.h>

#include "download/source_package.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "system_check/scoped_env.h"

namespace palmshore {
namespace {

using testing::HttpServer;
using testing::run_launcher;

constexpr const char* newest_line = "Version 0.1.0 is the newest one (or the releases could not be read).\n";

TEST(ReleaseVersion, ParsesTheTagForms) {
    struct Case {
        std::string text;
        std::optional<Version> version;
    };
    const Case cases[] = {
        {"v1.2.3", Version{1, 2, 3}},
        {"1.2", Version{1, 2, 0}},
        {"1.2.3-beta", Version{1, 2, 3}},
        {"1.2-rc1", Version{1, 2, 0}},
        {"1.2.3+build.7", Version{1, 2, 3}},
        {"vv0.2.0", Version{0, 2, 0}},
        {"  v0.1.1\n", Version{0, 1, 1}},
        {"18446744073709551615.0", Version{18446744073709551615u, 0, 0}},
        {"1", std::nullopt},
        {"latest", std::nullopt},
        {"", std::nullopt},
        {"1..2", std::nullopt},
        {"-1.2", std::nullopt},
        {"1.x.3", std::nullopt},
        {"18446744073709551616.0", std::nullopt},  // does not fit 64 bits
        {"V1.2.3", std::nullopt},                 // only a lower-case v is a prefix
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_version(row.text), row.version);
    }
    EXPECT_LT(*parse_version("0.1.0"), *parse_version("0.1.1"));
    EXPECT_LT(*parse_version("0.9.9"), *parse_version("1.0.0"));
    EXPECT_LT(*parse_version("1.2.9"), *parse_version("1.10.0"));
}

TEST(ReleaseNotes, ExcerptKeepsTheFirstNonBlankLines) {
    struct Case {
        std::optional<std::string> body;
        std::size_t lines;
        std::string excerpt;
    };
    const Case cases[] = {
        {std::nullopt, 8, ""},
        {"", 8, ""},
        {"One\r\n\r\n  Two  \n\nThree", 8, "One\n  Two\nThree"},
        {"a\nb\nc\nd", 3, "a\nb\nc\n\u2026"},
        {"a\nb\nc\n\n\n", 3, "a\nb\nc"},
        {"a\nb", 0, "\n\u2026"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.body.value_or("(none)"));
        EXPECT_EQ(notes_excerpt(row.body, row.lines), row.excerpt);
    }
}

TEST(ReleaseJson, ReadsTheFieldsAndIgnoresTheRest) {
    auto release = parse_release(R"({"tag_name":"v0.2.0","body":"Notes","id":7,"assets":[
        {"name":"PalmshoreLauncher.exe","browser_download_url":"https://x/l.exe","size":1234,"state":"uploaded"}]})");
    ASSERT_TRUE(release) << release.error();
    EXPECT_EQ(release->tag_name, "v0.2.0");
    EXPECT_EQ(release->body, "Notes");
    ASSERT_EQ(release->assets.size(), 1u);
    EXPECT_EQ(release->assets[0].name, "PalmshoreLauncher.exe");
    EXPECT_EQ(release->assets[0].browser_download_url, "https://x/l.exe");
    EXPECT_EQ(release->assets[0].size, 1234u);

    auto bare = parse_release(R"({"tag_name":"v0.2.0","body":null})");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->body);
    EXPECT_TRUE(bare->assets.empty());
}

// Every answer that is not a release, a deeply nested array among them.
const std::string wrong_shapes[] = {
    "not json",
    "[]",
    R"({"body":"no tag"})",
    R"({"tag_name":2})",
    R"({"tag_name":"v0.2.0","body":5})",
    R"({"tag_name":"v0.2.0","assets":{}})",
    R"({"tag_name":"v0.2.0","assets":[{"name":"a","browser_download_url":"u"}]})",
    R"({"tag_name":"v0.2.0","assets":[{"name":"a","browser_download_url":"u","size":-1}]})",
    R"({"tag_name":"v0.2.0","assets":[{"name":"a","browser_download_url":"u","size":1.5}]})",
    R"({"tag_name":"v0.2.0","assets":[{"name":"a","size":1}]})",
    R"({"tag_name":"v0.2.0","assets":[7]})",
    R"({"tag_name":"v0.2.0")",
    std::string(200000, '[') + std::string(200000, ']'),
};

TEST(ReleaseJson, WrongShapesAreRefused) {
    for (const std::string& text : wrong_shapes) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_FALSE(parse_release(text));
    }
}

// Nesting is counted before anything is built: 64 levels are read, the 65th is refused.
TEST(ReleaseJson, NestingDeeperThan64LevelsIsRefused) {
    auto nested = [](int levels) {
        return R"({"tag_name":"v0.2.0","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    auto deepest = parse_release(nested(64));
    ASSERT_TRUE(deepest) << deepest.error();
    EXPECT_EQ(deepest->tag_name, "v0.2.0");
    auto too_deep = parse_release(nested(65));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "the answer nests deeper than 64 levels");
    EXPECT_EQ(parse_release(std::string(max_release_answer_bytes, '[')).error(), "the answer nests deeper than 64 levels");
}

// A release service that answers with nothing but brackets, just under the size limit: the
// launcher refuses it without building it. Measured as the peak memory of the launcher process
// (this test starts no other child); the answer built as a document once took 417 MB for 10 MiB.
TEST(CheckUpdateMemory, DeeplyNestedAnswerIsRefusedInLittleMemory) {
    HttpServer server;
    server.serve("/latest", std::string(max_release_answer_bytes - 1, '['), "application/json");
    auto run = run_launcher({"check-update"}, {.env = {{"PALMSHORE_RELEASES_API", server.url("/latest")}}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, newest_line);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    std::cout << "peak memory of check-update: " << usage.ru_maxrss / 1024 << " MB\n";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory and quarantine count as the launcher's own here (58 MB
    // for this answer), so the bound holds only for the launcher as users get it.
    GTEST_SKIP() << "peak memory is not the launcher's own under AddressSanitizer";
#endif
    EXPECT_LT(usage.ru_maxrss, 50 * 1024);  // kilobytes
}

TEST(ReleaseText, StatusesSizeLimitAndHeaders) {
    HttpServer server;
    server.serve("/limit", std::string(max_text_answer_bytes, 'x'));
    server.serve("/over", std::string(max_text_answer_bytes + 1, 'x'));

    auto at_limit = http_get_text(server.url("/limit"), 15);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->size(), max_text_answer_bytes);

    auto over = http_get_text(server.url("/over"), 15);
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().starts_with(fmt::format("The answer from {} is larger than 10 MiB (at least ",
                                                     server.url("/over"))))
        << over.error();

    auto missing = http_get_text(server.url("/missing"), 15);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), fmt::format("HTTP 404 from {}", server.url("/missing")));

    server.set_fault("/limit", {.status = 500});
    auto failing = http_get_text(server.url("/limit"), 15);
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error(), fmt::format("HTTP 500 from {}", server.url("/limit")));

    auto log = server.requests_for("/limit");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].user_agent, "PalmshoreLauncher/0.1.0");

    // Nothing listens on port 1: the client's own description comes back.
    auto unreachable = http_get_text("http://127.0.0.1:1/latest", 15);
    ASSERT_FALSE(unreachable);
    EXPECT_NE(unreachable.error().find("127.0.0.1"), std::string::npos) << unreachable.error();
}

TEST(ReleaseText, OtherSchemesAreRefused) {
    auto local = http_get_text("file:///etc/hostname", 15);
    EXPECT_FALSE(local);
}

// check-update, as a user runs it, against a server that publishes one release.
class CheckUpdate : public ::testing::Test {
protected:
    testing::ProgramRun check_update() {
        return run_launcher({"check-update"}, {.env = {{"PALMSHORE_RELEASES_API", server.url("/latest")}}});
    }
    void publish(const std::string& json) { server.serve("/latest", json, "application/json"); }

    HttpServer server;
};

TEST_F(CheckUpdate, OffersOnlyNewerReleases) {
    struct Case {
        std::string tag;
        std::string out;
    };
    const Case cases[] = {
        {"v0.1.0", newest_line},
        {"v0.0.9", newest_line},
        {"latest", newest_line},
        {"v0.1.1", "Version 0.1.1 is available (this is 0.1.0).\n"},
        {"0.2", "Version 0.2 is available (this is 0.1.0).\n"},
        {"v1.0.0", "Version 1.0.0 is available (this is 0.1.0).\n"},
        {"vv0.2.0", "Version 0.2.0 is available (this is 0.1.0).\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.tag);
        publish(fmt::format(R"({{"tag_name":"{}","body":"Notes","assets":[]}})", row.tag));
        auto run = check_update();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(run.err, "");
    }
    // A release without assets is still a release.
    publish(R"({"tag_name":"v0.3.0"})");
    EXPECT_EQ(check_update().out, "Version 0.3.0 is available (this is 0.1.0).\n");
    auto log = server.requests_for("/latest");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().user_agent, "PalmshoreLauncher/0.1.0");
}

TEST_F(CheckUpdate, AnythingUnreadableMeansNoUpdate) {
    for (const std::string& text : wrong_shapes) {
        SCOPED_TRACE(text.substr(0, 80));
        publish(text);
        auto run = check_update();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, newest_line);
    }
    // A newer release padded past the size limit is not read at all.
    publish(R"({"tag_name":"v0.2.0","body":")" + std::string(max_release_answer_bytes, 'x') + "\"}");
    auto oversized = check_update();
    EXPECT_EQ(oversized.status, 0);
    EXPECT_EQ(oversized.out, newest_line);

    server.set_fault("/latest", {.status = 404});
    auto missing = check_update();
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, newest_line);
}

// A service that stops answering half way must not hold the command past its time limit.
TEST_F(CheckUpdate, StalledServiceIsGivenUpOn) {
    publish(R"({"tag_name":"v0.2.0","body":"Notes","assets":[]})");
    server.set_fault("/latest", {.stall_at = 10});
    auto run = check_update();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, newest_line);
}

// An address that is not text would be repaired into another address; it is ignored instead.
TEST(ReleaseAddresses, OverridesThatAreNotTextAreIgnored) {
    struct Row {
        const char* variable;
        std::string (*address)();
    };
    const Row rows[] = {
        {"PALMSHORE_RELEASES_API", latest_release_address},
        {"PALMSHORE_RELEASES", releases_base},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.variable);
        testing::ScopedEnv env;
        env.set(row.variable, std::nullopt);
        const std::string fallback = row.address();
        env.set(row.variable, "http://127.0.0.1:9/releases");
        EXPECT_EQ(row.address(), "http://127.0.0.1:9/releases");
        env.set(row.variable, "http://127.0.0.1:9/caf\xe9");
        EXPECT_EQ(row.address(), fallback);
        env.set(row.variable, "http://127.0.0.1:9/\xed\xa0\x80");  // an unpaired surrogate, as WTF-8 writes it
        EXPECT_EQ(row.address(), fallback);
    }
}

TEST(CheckUpdateOffline, UnreachableServiceIsNotAnError) {
    auto run = run_launcher({"check-update", "extra", "words"},
                            {.env = {{"PALMSHORE_RELEASES_API", "http://127.0.0.1:1/latest"}}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, newest_line);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace palmshore
