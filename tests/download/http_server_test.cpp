// The test server itself: the download tests rely on its ranges and faults meaning what they say.
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/http_server.h"

namespace palmshore::testing {
namespace {

// A new client for each request, with a fixed User-Agent so the log can be checked, and a Range
// header only when one is given.
httplib::Result get(const HttpServer& server, const std::string& path, const std::string& range = {}) {
    httplib::Client client("127.0.0.1", server.port());
    httplib::Headers headers{{"User-Agent", "probe/1"}};
    if (!range.empty()) headers.emplace("Range", range);
    return client.Get(path, headers);
}

TEST(HttpServer, ServesWholeBodiesAndRanges) {
    HttpServer server;
    server.serve("/f", "0123456789");
    auto whole = get(server, "/f");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "0123456789");

    // Ten bytes from offset 4 give six bytes, status 206, and Content-Range "bytes 4-9/10" (last
    // index 9, total 10).
    auto tail = get(server, "/f", "bytes=4-");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, "456789");
    EXPECT_EQ(tail->get_header_value("Content-Range"), "bytes 4-9/10");

    // Offset 10 is the body length, one past the last byte, so the range cannot be met: 416.
    auto past = get(server, "/f", "bytes=10-");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);

    auto missing = get(server, "/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // The log is per path, so /nothing is not among these three; log[1] is the ranged request.
    auto log = server.requests_for("/f");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].range, "bytes=4-");
    EXPECT_EQ(log[1].user_agent, "probe/1");
    EXPECT_EQ(log[0].method, "GET");
}

TEST(HttpServer, Faults) {
    HttpServer server;
    server.serve("/f", "0123456789");

    server.set_fault("/f", {.ignore_range = true});
    auto ignored = get(server, "/f", "bytes=4-");
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->status, 200);
    EXPECT_EQ(ignored->body, "0123456789");

    // set_fault replaces the earlier fault for the path, so this ranged request is honoured again
    // and returns six bytes.
    server.set_fault("/f", {.wrong_byte_at = 5});
    auto wrong = get(server, "/f", "bytes=4-");
    ASSERT_TRUE(wrong);
    // wrong_byte_at counts whole-file offsets: with the range starting at 4, file byte 5 is body
    // index 1.
    EXPECT_EQ(wrong->body.size(), 6u);
    EXPECT_NE(wrong->body[1], '5');

    server.set_fault("/f", {.no_content_length = true});
    auto unsized = get(server, "/f");
    ASSERT_TRUE(unsized);
    EXPECT_FALSE(unsized->has_header("Content-Length"));
    EXPECT_EQ(unsized->body, "0123456789");

    server.set_fault("/f", {.status = 503, .times = 1});
    auto refused = get(server, "/f");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    auto after = get(server, "/f");  // the fault was for one request only
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);

    server.set_fault("/f", {.cut_at = 3});
    // A cut may show up as a failed request or as a short body, so only a full, correct body fails
    // the check.
    auto cut = get(server, "/f");
    EXPECT_FALSE(cut && cut->body == "0123456789");
}

TEST(HttpServer, StalledBodyContinuesWhenReleased) {
    HttpServer server;
    server.serve("/f", std::string(200000, 'x'));
    server.set_fault("/f", {.stall_at = 100000});
    // After the request is seen, the 200 ms pause keeps the body held at the stall, while the main
    // thread's get waits, before release.
    std::thread release([&] {
        ASSERT_TRUE(server.wait_for_requests("/f", 1, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.release_stalls();
    });
    auto whole = get(server, "/f");
    release.join();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), 200000u);
}

}  // namespace
}  // namespace palmshore::testing
