// Downloads against a real HTTP server on 127.0.0.1: resumption, mirrors, statuses, short and
// corrupt bodies, verification and cancelling.
#include "download/download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "support/http_server.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;

// The hex SHA-256 of the bytes, in the form Entry::sha256 holds.
std::string digest_of(const std::string& bytes) {
    Sha256 hash;
    hash.update(std::span<const char>(bytes.data(), bytes.size()));
    return hash.finish_hex();
}

// A repeatable body with no short period. Byte i is the low byte of (i * 7919) >> 5, so byte 100
// is 791900 >> 5 = 24746, whose low byte is 0xAA.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    return bytes;
}

// Each test gets a fresh server and temporary folder. archive is the final file and part is the
// partial download beside it.
class Download : public ::testing::Test {
protected:
    testing::HttpServer server;
    testing::TempDir dir;
    const std::string body = pattern(1'000'000);
    fs::path archive = dir / "thing-0123456789ab.archive";
    fs::path part = dir / "thing-0123456789ab.archive.part";
    CancelFlag cancel{false};
    // Every progress call, as (bytes so far, whether the total is known, total).
    std::vector<std::tuple<std::uint64_t, bool, std::uint64_t>> reports;

    void SetUp() override { server.serve("/thing.zip", body); }

    // sized=false leaves the size unset, so only the digest can accept the download.
    Entry entry(bool sized = true) {
        Entry result{.name = "thing", .url = server.url("/thing.zip"), .sha256 = digest_of(body)};
        if (sized) result.size = body.size();
        return result;
    }
    Status download(const Entry& record) {
        return download_verified(record, archive, cancel, [&](std::uint64_t bytes, bool known, std::uint64_t total) {
            reports.emplace_back(bytes, known, total);
        });
    }
    // A finished download is the whole body in the archive with no .part file left.
    void expect_whole_archive() {
        EXPECT_EQ(testing::read_text(archive), body);
        EXPECT_FALSE(fs::exists(part));
    }
};

TEST_F(Download, WholeFileWithUserAgentAndProgress) {
    auto done = download(entry());
    ASSERT_TRUE(done) << done.error();
    expect_whole_archive();
    auto log = server.requests_for("/thing.zip");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].user_agent, "PalmshoreLauncher/0.1.0");
    EXPECT_EQ(log[0].range, "");
    ASSERT_FALSE(reports.empty());
    // The first report is zero of a known total, and the last is the full size.
    EXPECT_EQ(reports.front(), std::make_tuple(std::uint64_t{0}, true, std::uint64_t{body.size()}));
    EXPECT_EQ(reports.back(), std::make_tuple(std::uint64_t{body.size()}, true, std::uint64_t{body.size()}));
}

TEST_F(Download, ShortBodyIsResumedWithARangeRequest) {
    // The first response stops after 300000 bytes, once only. The second request asks for the rest
    // from that byte.
    server.set_fault("/thing.zip", {.cut_at = 300'000, .times = 1});
    Entry record = entry();
    record.mirrors = {record.url};  // the same address again, so no pause comes between the attempts
    auto done = download(record);
    ASSERT_TRUE(done) << done.error();
    expect_whole_archive();
    auto log = server.requests_for("/thing.zip");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].range, "bytes=300000-");
}

// A .part file already as long as the pinned size is checked and kept without any request to the
// server.
TEST_F(Download, PartialFileOfThePinnedSizeIsVerifiedWithoutARequest) {
    testing::write_text(part, body);
    ASSERT_TRUE(download(entry()));
    expect_whole_archive();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, CorruptOrOverlongPartialIsDeletedAndFetchedFromZero) {
    // One partial has a changed byte at 10 and one is 5 bytes too long. Both reach the pinned
    // size, so each is judged locally and thrown away.
    for (std::string partial : {std::string(body).replace(10, 1, "\x01"), body + "extra"}) {
        SCOPED_TRACE(partial.size());
        server.clear_log();
        fs::remove(archive);
        testing::write_text(part, partial);
        server.serve("/mirror.zip", body);
        Entry record = entry();
        record.mirrors = {server.url("/mirror.zip")};
        auto done = download(record);
        ASSERT_TRUE(done) << done.error();
        expect_whole_archive();
        // The bad partial file is judged without asking the first address; the mirror sends it all.
        EXPECT_TRUE(server.requests_for("/thing.zip").empty());
        auto log = server.requests_for("/mirror.zip");
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].range, "");
    }
}

// A 404 on the first address moves on to the mirror.
TEST_F(Download, MirrorAfterA404) {
    Entry record = entry();
    record.url = server.url("/gone.zip");
    record.mirrors = {server.url("/thing.zip")};
    ASSERT_TRUE(download(record));
    expect_whole_archive();
}

// The request asks for bytes=400000-. The file still ends up whole, so the full reply is not
// appended after the partial.
TEST_F(Download, ServerIgnoringTheRangeStartsOver) {
    testing::write_text(part, body.substr(0, 400'000));
    server.set_fault("/thing.zip", {.ignore_range = true});
    ASSERT_TRUE(download(entry()));
    expect_whole_archive();
    EXPECT_EQ(server.requests_for("/thing.zip")[0].range, "bytes=400000-");
}

// With no pinned size and no Content-Length, the total stays unknown and the digest alone decides.
TEST_F(Download, UnsizedEntryAndNoContentLengthIsAcceptedOnItsDigest) {
    server.set_fault("/thing.zip", {.no_content_length = true});
    ASSERT_TRUE(download(entry(false)));
    expect_whole_archive();
    EXPECT_FALSE(std::get<1>(reports.back()));  // the total stayed unknown
}

TEST_F(Download, CompletePartialAnswered416IsVerified) {
    testing::write_text(part, body);
    ASSERT_TRUE(download(entry(false)));  // without a size the request is sent, and refused
    expect_whole_archive();
    // The range starts at 1000000, one past the last byte, so the server refuses it and the
    // partial is then checked as it stands.
    EXPECT_EQ(server.requests_for("/thing.zip")[0].range, "bytes=1000000-");
}

// Each failure's exact message: size is checked before digest, a missing file gives its path and
// reason, and a set flag gives "Cancelled."
TEST_F(Download, VerifyFileMessages) {
    testing::write_text(archive, body);
    EXPECT_TRUE(verify_file(entry(), archive, cancel));

    Entry wrong_size = entry();
    wrong_size.size = 5;
    EXPECT_EQ(verify_file(wrong_size, archive, cancel).error(), "thing: size is 1000000 bytes, expected 5");

    Entry wrong_digest = entry();
    wrong_digest.sha256 = std::string(64, '0');
    EXPECT_EQ(verify_file(wrong_digest, archive, cancel).error(),
              "thing: SHA-256 mismatch (got " + digest_of(body) + ")");

    auto missing = verify_file(entry(), dir / "none", cancel);
    EXPECT_TRUE(missing.error().starts_with((dir / "none").string() + ": ")) << missing.error();

    cancel = true;
    EXPECT_EQ(verify_file(entry(), archive, cancel).error(), "Cancelled.");
}

// keep_verified_archive returns true and keeps a matching archive. It returns false and deletes a
// regular file that does not match, and it leaves folders and links alone.
TEST_F(Download, ArchiveAlreadyThere) {
    EXPECT_EQ(keep_verified_archive(entry(), archive, cancel), false);  // nothing there

    testing::write_text(archive, body);
    EXPECT_EQ(keep_verified_archive(entry(), archive, cancel), true);
    EXPECT_TRUE(fs::exists(archive));

    testing::write_text(archive, "not it");
    EXPECT_EQ(keep_verified_archive(entry(), archive, cancel), false);
    EXPECT_FALSE(fs::exists(archive));

    // A folder or a link in its place is not the download's to delete.
    fs::create_directories(archive);
    EXPECT_EQ(keep_verified_archive(entry(), archive, cancel), false);
    EXPECT_TRUE(fs::is_directory(archive));
    fs::remove(archive);
    testing::write_text(dir / "elsewhere", body);
    fs::create_symlink(dir / "elsewhere", archive);
    EXPECT_EQ(keep_verified_archive(entry(), archive, cancel), false);
    EXPECT_TRUE(fs::is_symlink(archive));
    fs::remove(archive);

    testing::write_text(archive, body);
    // Cancelling is an error rather than false, and the archive stays where it is.
    cancel = true;
    auto cancelled = keep_verified_archive(entry(), archive, cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), "Cancelled.");
    EXPECT_TRUE(fs::exists(archive));
}

// Nothing is served, so the first attempt fails. The flag is set during the pause that follows,
// and no second request is ever made.
TEST_F(Download, CancelDuringThePauseBetweenPasses) {
    server.remove("/thing.zip");
    std::thread canceller([&] {
        server.wait_for_requests("/thing.zip", 1, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    auto done = download(entry());
    canceller.join();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Cancelled.");
    EXPECT_EQ(server.requests_for("/thing.zip").size(), 1u);
}

TEST_F(Download, CancelWhileTheBodyStalls) {
    server.set_fault("/thing.zip", {.stall_at = 500'000});
    std::thread canceller([&] {
        // Waits until the .part file reaches the 500000-byte stall point before cancelling.
        while (!fs::exists(part) || fs::file_size(part) < 500'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel = true;
    });
    auto done = download(entry());
    canceller.join();
    // Stalled connections are released only after the download has returned, so the server can
    // shut down.
    server.release_stalls();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Cancelled.");
    EXPECT_EQ(fs::file_size(part), 500'000u);  // kept for the next attempt
}


// A server that never stops sending: the attempt ends once the body passes the pinned size (the
// file never holds more), the partial file is thrown away rather than resumed, and the next
// attempt gets the real file from its start.
TEST_F(Download, EndlessBodyStopsAtThePinnedSize) {
    server.set_fault("/thing.zip", {.endless = true, .times = 1});
    Entry record = entry();
    record.mirrors = {record.url};
    std::uint64_t largest_part = 0;
    auto done = download_verified(record, archive, cancel, [&](std::uint64_t bytes, bool, std::uint64_t) {
        std::error_code error;
        auto on_disk = fs::file_size(part, error);
        // Tracks the largest of the reported count and the .part size. A failed size read counts
        // as 0, since the file may be gone between attempts.
        largest_part = std::max({largest_part, bytes, error ? 0 : on_disk});
    });
    ASSERT_TRUE(done) << done.error();
    expect_whole_archive();
    EXPECT_LE(largest_part, body.size());
    auto log = server.requests_for("/thing.zip");
    ASSERT_EQ(log.size(), 2u);
    // The retry starts from zero instead of resuming the overlong partial.
    EXPECT_EQ(log[1].range, "");

}

// Too long either way: announced (a 5 GiB file, sparse on disk) or sent without end. Every
// attempt fails with the address and both sizes, and no partial file stays.
TEST_F(Download, OverlongBodiesFailWithBothSizes) {
    const fs::path huge = dir / "huge.bin";
    { std::ofstream(huge, std::ios::binary); }
    // Resizing an empty file to 5 GiB makes it sparse, so the announced length is huge without
    // writing any data.
    fs::resize_file(huge, std::uint64_t{5} << 30);
    server.serve_file("/huge.bin", huge);
    server.set_fault("/thing.zip", {.endless = true});
    Entry record = entry();
    record.url = server.url("/huge.bin");
    record.mirrors = {server.url("/thing.zip")};
    auto failed = download(record);
    ASSERT_FALSE(failed);
    const std::string announced = fmt::format("{}: the server announces 5368709120 bytes, more than the 1000000 expected",
                                              record.url);
    const std::string sent = fmt::format("{}: the server sends more than the 1000000 bytes expected (at least ",
                                         record.mirrors[0]);
    // The summary line comes first. Each later line must be the announced-size message or the
    // endless-body message, and there must be eight of them.
    EXPECT_TRUE(failed.error().starts_with("Could not download thing after 4 attempts.")) << failed.error();
    std::size_t lines = 0;
    // Each line runs from just after a newline up to the next newline or the end of the message.
    for (std::size_t at = failed.error().find('\n'); at != std::string::npos; at = failed.error().find('\n', at + 1)) {
        const std::string line = failed.error().substr(at + 1, failed.error().find('\n', at + 1) - at - 1);
        EXPECT_TRUE(line == announced || line.starts_with(sent)) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 8u);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
}  // namespace palmshore
