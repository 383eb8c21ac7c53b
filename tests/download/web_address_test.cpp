// Which addresses the launcher fetches from: https anywhere, plain http only on this computer and
// only when the conversation started there, judged for the first address and for every redirect,
// before anything is sent.
#include "download/web_address.h"

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "download/download.h"
#include "download/release_client.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace palmshore {
namespace {

TEST(WebAddress, HttpsAnywherePlainHttpOnlyOnThisComputer) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://github.com/palmshore/palmshore-native/releases", true},
        {"HTTPS://api.github.com/repos/a/b/releases/latest", true},
        {"https://93.184.216.34:8443/file", true},
        {"http://127.0.0.1:47613/a.zip", true},
        {"http://127.255.255.254/a.zip", true},
        {"http://localhost/a.zip", true},
        {"http://LOCALHOST:80/a.zip", true},
        {"http://[::1]:8080/a.zip", true},
        {"http://user:secret@127.0.0.1/a.zip", true},
        {"http://example.com/a.zip", false},
        {"http://93.184.216.34/a.zip", false},
        {"http://128.0.0.1/a.zip", false},
        {"http://10.0.0.1/a.zip", false},
        {"http://[::2]/a.zip", false},
        {"http://[::ffff:127.0.0.1]/a.zip", false},
        {"http://localhost.example.com/a.zip", false},
        {"http://127.0.0.1.example.com/a.zip", false},
        // The host is what follows the user name, whatever the user name looks like.
        {"http://127.0.0.1@example.com/a.zip", false},
        {"http://localhost:80@example.com/a.zip", false},
        {"ftp://127.0.0.1/a.zip", false},
        {"file:///etc/hostname", false},
        {"//127.0.0.1/a.zip", false},
        {"example.com/a.zip", false},
        {"", false},
        {"not an address", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(is_allowed_address(row.address, AddressRule::local_http_too), row.allowed);
        EXPECT_EQ(address_rule_for(row.address), std::string_view(row.address).starts_with("http:") && row.allowed
                                                     ? AddressRule::local_http_too
                                                     : AddressRule::https_only);
    }
    EXPECT_FALSE(is_allowed_address(std::string_view("http://127.0.0.1\0.example.com/", 30),
                                    AddressRule::local_http_too));
}

// Plain http to this computer, in any form the HTTP client reads as it, counts only when the
// release service's own address is itself plain http on this computer.
TEST(WebAddress, PlainHttpHereOnlyWhenTheServiceIsHere) {
    const std::string local_addresses[] = {
        "http://127.0.0.1:47613/PalmshoreLauncher-linux-x86_64",
        "http://0x7f000001:47613/a",
        "http://2130706433/a",
        "http://127.1/a",
        "http://0177.0.0.1/a",
        "http://localhost/a",
        "http://[::1]/a",
    };
    struct Service {
        const char* address;
        bool local;
    };
    const Service services[] = {
        {"https://api.github.com/repos/palmshore/palmshore-native/releases/latest", false},
        {"https://127.0.0.1/latest", false},
        {"http://example.com/latest", false},
        {"http://127.0.0.1:47613/latest", true},
        {"http://0x7f000001:47613/latest", true},
        {"http://localhost/latest", true},
    };
    for (const Service& service : services) {
        const AddressRule rule = address_rule_for(service.address);
        for (const std::string& address : local_addresses) {
            SCOPED_TRACE(fmt::format("{} from {}", address, service.address));
            EXPECT_EQ(is_allowed_address(address, rule), service.local);
        }
        // https anywhere, and plain http elsewhere never.
        EXPECT_TRUE(is_allowed_address("https://objects.example.com/a", rule));
        EXPECT_FALSE(is_allowed_address("http://example.com/a", rule));
    }
}

TEST(WebAddress, EveryRedirectIsJudgedBeforeItIsRequested) {
    testing::HttpServer server;
    server.serve("/latest", R"({"tag_name":"v0.0.1"})");
    server.set_fault("/moved", {.redirect_to = server.url("/latest")});
    server.set_fault("/twice", {.redirect_to = server.url("/moved")});
    auto followed = http_get_text(server.url("/twice"), 15);
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(*followed, R"({"tag_name":"v0.0.1"})");
    // A conversation started here may be sent here in the client's numeric forms.
    server.set_fault("/numeric", {.redirect_to = fmt::format("http://2130706433:{}/latest", server.port())});
    auto numeric = http_get_text(server.url("/numeric"), 15);
    ASSERT_TRUE(numeric) << numeric.error();

    // 192.0.2.1 is reserved for documentation: were it asked, the call would hang until the limit.
    const std::string away = "http://192.0.2.1/SHA256SUMS.txt";
    server.set_fault("/away", {.redirect_to = away});
    const auto started = std::chrono::steady_clock::now();
    auto refused = http_get_text(server.url("/away"), 15);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), refused_address_message(away));
    EXPECT_EQ(refused.error(), "http://192.0.2.1/SHA256SUMS.txt is not an https address; the launcher fetches over "
                               "plain http only from this computer, and only when the release service is asked "
                               "there too.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // A loop of redirects ends after ten.
    server.set_fault("/loop", {.redirect_to = server.url("/loop")});
    EXPECT_FALSE(http_get_text(server.url("/loop"), 15));
    EXPECT_EQ(server.requests_for("/loop").size(), 11u);
}

// A pinned download whose addresses are all plain http elsewhere ends at once, with no request;
// one whose only address redirects there ends after that one request.
TEST(WebAddress, DownloadsRefusePlainHttpAddressesWithoutAsking) {
    testing::HttpServer server;
    testing::TempDir dir;
    CancelFlag cancel{false};
    Entry entry;
    entry.name = "thing";
    entry.url = "http://192.0.2.1/thing.zip";
    entry.mirrors = {"http://example.com/thing.zip"};
    entry.size = 4;
    entry.sha256 = std::string(64, '0');
    const auto started = std::chrono::steady_clock::now();
    auto refused = download_verified(entry, dir / "thing.archive", cancel, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot download thing: " + refused_address_message(entry.url));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(std::filesystem::exists(dir / "thing.archive.part"));

    // The only address redirects to plain http elsewhere: refused the same way, once, with no
    // second request.
    const std::string elsewhere = "http://192.0.2.1/thing.zip";
    server.set_fault("/thing.zip", {.redirect_to = elsewhere});
    server.serve("/thing.zip", "data");
    entry.url = server.url("/thing.zip");
    entry.mirrors.clear();
    entry.sha256 = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";
    auto redirected = download_verified(entry, dir / "thing.archive", cancel, {});
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(), "Cannot download thing: " + refused_address_message(elsewhere));
    EXPECT_EQ(server.requests_for("/thing.zip").size(), 1u);
}

}  // namespace
}  // namespace palmshore
