// libcurl's process-wide set-up runs once, whichever transfers a process makes. The test counts
// the calls by standing in front of the library's own curl_global_init.
#include <dlfcn.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>

#include "download/download.h"
#include "download/http_client.h"
#include "download/release_client.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace {
// Atomic because libcurl set-up could be reached from more than one thread.
std::atomic<int> global_inits{0};
}

// Defined in the test binary, so calls resolve here before libcurl's own definition; RTLD_NEXT
// finds the library's version, looked up once through the static.
extern "C" CURLcode curl_global_init(long flags) {
    ++global_inits;
    using Init = CURLcode (*)(long);
    static const Init library_init = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_global_init"));
    return library_init(flags);
}

namespace palmshore {
namespace {

// Both a text GET and a verified download run in between, so a count of one shows both share one
// set-up.
TEST(HttpClient, IsSetUpOnceForTheReleaseCheckAndTheDownloads) {
    testing::HttpServer server;
    testing::TempDir dir;
    const std::string body = "archive bytes";
    server.serve("/latest", R"({"tag_name":"v0.0.1"})", "application/json");
    server.serve("/thing.zip", body);

    start_http_client();
    ASSERT_TRUE(http_get_text(server.url("/latest"), 10));
    Entry entry;
    entry.name = "thing";
    entry.url = server.url("/thing.zip");
    entry.size = body.size();
    // The pinned digest is that of the body itself, so verification passes and the download counts
    // as made.
    entry.sha256 = sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    CancelFlag cancel{false};
    auto downloaded = download_verified(entry, dir / "thing.archive", cancel, [](std::uint64_t, bool, std::uint64_t) {});
    ASSERT_TRUE(downloaded) << downloaded.error();
    start_http_client();
    EXPECT_EQ(global_inits.load(), 1);
}

}  // namespace
}  // namespace palmshore
