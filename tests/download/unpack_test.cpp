// Unpacking real archives into a target folder through the staging sibling, including archives
// that try to write outside it, carry links, or are damaged.
#include "download/unpack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "archive_builder.h"
#include "support/temp_dir.h"
#include "util/file_ops.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFormat;
using testing::ArchiveItem;
using Type = ArchiveItem::Type;

constexpr const char* pin = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class Unpack : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path target = dir / "toolchain" / "thing";
    CancelFlag cancel{false};

    fs::path write_archive(const std::string& bytes, std::string_view name = "thing.archive") {
        fs::path file = dir / name;
        testing::write_text(file, bytes);
        return file;
    }
    Status unpack(const fs::path& archive, bool strip = false) {
        Entry entry{.name = "thing", .sha256 = pin, .strip = strip};
        return unpack_pinned(entry, archive, target, cancel);
    }
    // Puts a known good content in place, to show that a failed unpack leaves it alone.
    void install_previous() {
        auto archive = write_archive(testing::build_archive(ArchiveFormat::TarGz, {{"old.txt", "old"}}), "old.archive");
        ASSERT_TRUE(unpack(archive));
    }
    void expect_previous_intact() {
        EXPECT_EQ(testing::read_text(target / "old.txt"), "old");
        EXPECT_TRUE(is_up_to_date(target, pin));
    }
    // Nothing of the archive may appear anywhere but inside the target.
    void expect_nothing_outside() {
        for (auto& item : fs::recursive_directory_iterator(dir.path())) {
            auto name = item.path().filename().string();
            EXPECT_NE(name, "evil.txt") << item.path();
            EXPECT_NE(name, "escape") << item.path();
        }
    }
};

TEST_F(Unpack, StripAndFormatsByFirstBytes) {
    struct Case {
        const char* label;
        ArchiveFormat format;
        std::vector<ArchiveItem> items;
        bool strip;
        std::vector<std::string> expected;  // files under the target, besides the pin
    };
    const std::vector<ArchiveItem> one_top = {{"pkg-1.0/", "", Type::Folder}, {"pkg-1.0/a.txt", "A"},
                                              {"pkg-1.0/sub/b.txt", "B"}};
    const std::vector<ArchiveItem> two_tops = {{"one/a.txt", "A"}, {"two/b.txt", "B"}};
    const Case cases[] = {
        {"tar.gz stripped", ArchiveFormat::TarGz, one_top, true, {"a.txt", "sub/b.txt"}},
        {"tar.gz kept", ArchiveFormat::TarGz, one_top, false, {"pkg-1.0/a.txt", "pkg-1.0/sub/b.txt"}},
        {"tar.bz2 stripped", ArchiveFormat::TarBz2, one_top, true, {"a.txt", "sub/b.txt"}},
        {"zip stripped", ArchiveFormat::Zip, one_top, true, {"a.txt", "sub/b.txt"}},
        {"zip with two top folders", ArchiveFormat::Zip, two_tops, true, {"one/a.txt", "two/b.txt"}},
        {"zip with one top file", ArchiveFormat::Zip, {{"only.txt", "O"}}, true, {"only.txt"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        // The name says zip; the bytes decide.
        auto archive = write_archive(testing::build_archive(row.format, row.items), "thing.zip");
        auto done = unpack(archive, row.strip);
        ASSERT_TRUE(done) << done.error();
        std::vector<std::string> found;
        for (auto& item : fs::recursive_directory_iterator(target))
            if (item.is_regular_file() && item.path().filename() != ".palmshore-pin")
                found.push_back(item.path().lexically_relative(target).generic_string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, row.expected);
        EXPECT_EQ(testing::read_text(target / ".palmshore-pin"), pin);
        EXPECT_TRUE(fs::exists(archive));  // the caller deletes it
        EXPECT_FALSE(fs::exists(dir / "toolchain" / "thing.staging"));
    }
}

TEST_F(Unpack, PinFileDecidesUpToDate) {
    EXPECT_FALSE(is_up_to_date(target, pin));
    auto archive = write_archive(testing::build_archive(ArchiveFormat::TarGz, {{"a.txt", "A"}}));
    ASSERT_TRUE(unpack(archive));
    EXPECT_TRUE(is_up_to_date(target, pin));
    testing::write_text(target / ".palmshore-pin", std::string(pin) + "\n");
    EXPECT_TRUE(is_up_to_date(target, pin));
    testing::write_text(target / ".palmshore-pin", std::string(63, 'f') + "0");
    EXPECT_FALSE(is_up_to_date(target, pin));
    testing::write_text(target / ".palmshore-pin", std::string(pin) + std::string(10000, ' ') + "x");
    EXPECT_FALSE(is_up_to_date(target, pin));
}

TEST_F(Unpack, UnrecognisedOrShortFiles) {
    install_previous();
    auto two_bytes = write_archive("PK");
    auto done = unpack(two_bytes);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), two_bytes.string() + ": unexpected end of file");
    auto text = write_archive("just some text");
    done = unpack(text);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "thing: unknown archive format");
    done = unpack(dir / "missing.archive");
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with((dir / "missing.archive").string() + ": ")) << done.error();
    expect_previous_intact();
}

TEST_F(Unpack, LinksAreNeverMade) {
    for (ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::TarBz2, ArchiveFormat::Zip}) {
        SCOPED_TRACE(static_cast<int>(format));
        std::vector<ArchiveItem> items = {{"real.txt", "R"},
                                          {"escape", "", Type::Symlink, "../../.."},
                                          {"abs", "", Type::Symlink, "/etc/passwd"}};
        if (format != ArchiveFormat::Zip) items.push_back({"hard", "", Type::Hardlink, "/etc/passwd"});
        auto done = unpack(write_archive(testing::build_archive(format, items)));
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(testing::read_text(target / "real.txt"), "R");
        for (const char* name : {"escape", "abs", "hard"}) {
            std::error_code error;
            EXPECT_FALSE(fs::exists(fs::symlink_status(target / name, error))) << name;
        }
    }
}

// Tar and ZIP alike: an entry whose name would leave the folder refuses the whole archive.
TEST_F(Unpack, NamesLeavingTheFolderAreRefused) {
    install_previous();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../evil.txt", "Cannot unpack: ../evil.txt would be written outside the target folder"},
        {"ok/../../evil.txt", "Cannot unpack: ok/../../evil.txt would be written outside the target folder"},
        {"/tmp/evil.txt", "Cannot unpack: /tmp/evil.txt would be written outside the target folder"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        for (ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::TarBz2, ArchiveFormat::Zip}) {
            auto done = unpack(write_archive(testing::build_archive(format, {{"fine.txt", "F"}, {name, "E"}})));
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), message);
            expect_previous_intact();
        }
    }
    expect_nothing_outside();
    // The staging folder left behind does not stand in the way of the next unpack.
    EXPECT_TRUE(fs::exists(dir / "toolchain" / "thing.staging"));
    ASSERT_TRUE(unpack(write_archive(testing::build_archive(ArchiveFormat::TarGz, {{"new.txt", "N"}}))));
    EXPECT_EQ(testing::read_text(target / "new.txt"), "N");
    EXPECT_FALSE(fs::exists(target / "old.txt"));
    EXPECT_FALSE(fs::exists(dir / "toolchain" / "thing.staging"));
}

TEST_F(Unpack, ZipNamesLeavingTheFolderAreRefused) {
    install_previous();
    for (const char* name : {"C:/evil.txt", "a/../../evil.txt"}) {
        SCOPED_TRACE(name);
        auto done = unpack(write_archive(testing::build_archive(ArchiveFormat::Zip, {{"fine.txt", "F"}, {name, "E"}})));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), fmt::format("Cannot unpack: {} would be written outside the target folder", name));
        expect_previous_intact();
    }
    expect_nothing_outside();
}

// A ustar header for one file whose size field (base 256) says `size`, followed by `body` and no
// end: what a bomb's first entry looks like to the reader.
std::string tar_header_declaring(std::uint64_t size, const std::string& body) {
    std::string header(512, '\0');
    auto put = [&](std::size_t at, std::string_view text) { header.replace(at, text.size(), text); };
    put(0, "huge.bin");
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    header[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i) header[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    put(136, "14537276000");
    header[156] = '0';
    put(257, std::string_view("ustar\0" "00", 8));
    put(148, "        ");
    unsigned sum = 0;
    for (char c : header) sum += static_cast<unsigned char>(c);
    put(148, fmt::format("{:06o}", sum));
    header[154] = '\0';
    return header + body;
}

// Bounds that no pinned archive comes near, shown with crafted archives at the real bounds where
// that is cheap, and with small bounds where the real ones would take gigabytes.
TEST_F(Unpack, ArchivesPastTheBoundsAreRefusedBeforeWritingPastThem) {
    install_previous();
    // A tar entry declaring 17 GiB is refused from its header, before any of it is written.
    auto huge = unpack(write_archive(testing::gzip(tar_header_declaring(std::uint64_t{17} << 30, std::string(4096, 'x')))));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "Cannot unpack: the archive's files add up to more than 17179869184 bytes");
    EXPECT_FALSE(fs::exists(dir / "toolchain" / "thing.staging" / "huge.bin"));
    expect_previous_intact();

    // 500,001 entries (links, which are never written, count too).
    std::vector<ArchiveItem> many(500'001, ArchiveItem{.name = "l", .type = Type::Symlink, .link_target = "t"});
    auto crowded = unpack(write_archive(testing::build_archive(ArchiveFormat::TarGz, many)));
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error(), "Cannot unpack: the archive holds more than 500000 entries");
    expect_previous_intact();

    // Both formats, with small bounds: files that add up past the total stop at the first byte
    // that would pass it, and one entry too many stops before it is written.
    const UnpackLimits small{.max_total_bytes = 1000, .max_entries = 3};
    Entry entry{.name = "thing", .sha256 = pin};
    for (ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto over = unpack_pinned(entry, write_archive(testing::build_archive(format, {{"a", std::string(600, 'a')},
                                                                                     {"b", std::string(600, 'b')}})),
                                  target, cancel, small);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error(), "Cannot unpack: the archive's files add up to more than 1000 bytes");
        std::uintmax_t staged = 0;
        for (auto& item : fs::recursive_directory_iterator(dir / "toolchain" / "thing.staging"))
            if (item.is_regular_file()) staged += item.file_size();
        EXPECT_LE(staged, 1000u);
        expect_previous_intact();

        auto crowded_small = unpack_pinned(
            entry, write_archive(testing::build_archive(format, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}})),
            target, cancel, small);
        ASSERT_FALSE(crowded_small);
        EXPECT_EQ(crowded_small.error(), "Cannot unpack: the archive holds more than 3 entries");
        EXPECT_FALSE(fs::exists(dir / "toolchain" / "thing.staging" / "d"));
        expect_previous_intact();

        // At the bounds exactly, the archive unpacks.
        auto fits = unpack_pinned(entry, write_archive(testing::build_archive(format, {{"a", std::string(500, 'a')},
                                                                                     {"b", std::string(500, 'b')},
                                                                                     {"c", ""}})),
                                  target, cancel, small);
        ASSERT_TRUE(fits) << fits.error();
        install_previous();
    }
}

TEST_F(Unpack, DamagedArchivesFailAndLeaveTheTarget) {
    install_previous();
    const std::string content = testing::noise(300000, 7);

    std::string bad_crc = testing::build_archive(ArchiveFormat::ZipStored, {{"data.bin", content}});
    bad_crc[bad_crc.find(content.substr(1000, 64)) + 10] ^= 0x01;
    auto done = unpack(write_archive(bad_crc));
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Cannot write " + (dir / "toolchain" / "thing.staging" / "data.bin").string() + ": "))
        << done.error();
    expect_previous_intact();

    std::string zip = testing::build_archive(ArchiveFormat::Zip, {{"data.bin", content}});
    done = unpack(write_archive(zip.substr(0, zip.size() / 2)));  // no central directory
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with("Bad zip archive: ")) << done.error();
    expect_previous_intact();

    // Cut in the middle of data.bin: gzip runs dry while that entry's bytes are read, while
    // bzip2's 900 KB blocks are decoded whole, so it fails already on the entry's header.
    const std::pair<ArchiveFormat, std::string> cut_rows[] = {
        {ArchiveFormat::TarGz, "Cannot unpack: truncated gzip input"},
        {ArchiveFormat::TarBz2, "Bad tar archive: truncated bzip2 input"},
    };
    for (const auto& [format, message] : cut_rows) {
        SCOPED_TRACE(message);
        std::string whole = testing::build_archive(format, {{"data.bin", content}, {"after.txt", "A"}});
        done = unpack(write_archive(whole.substr(0, whole.size() / 2)));
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), message);
        expect_previous_intact();
    }

    // Nothing of the failures is in the way of the next good archive.
    ASSERT_TRUE(unpack(write_archive(testing::build_archive(ArchiveFormat::Zip, {{"data.bin", content}}))));
    EXPECT_EQ(testing::read_text(target / "data.bin"), content);
}

// A tool unpacked from either kind of archive must start: its execute bits survive, while
// set-id bits never do and the umask still narrows what the archive asks for.
TEST_F(Unpack, PermissionBitsAreKeptButNeverSetIdOrWiderThanTheUmask) {
    const mode_t old_umask = ::umask(022);
    struct Row {
        const char* name;
        unsigned recorded;
        fs::perms expected;
    };
    using P = fs::perms;
    const Row rows[] = {
        {"tool", 0755, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec},
        {"setuid-tool", 04755, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec},
        {"setgid-shared", 02775, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec},
        {"private.txt", 0600, P::owner_read | P::owner_write},
        {"plain.txt", 0644, P::owner_read | P::owner_write | P::group_read | P::others_read},
    };
    std::vector<ArchiveItem> items;
    for (const Row& row : rows) items.push_back({std::string("bin/") + row.name, "#!/bin/sh\n", Type::File, "", row.recorded});
    for (ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::ZipStored, ArchiveFormat::TarGz, ArchiveFormat::TarBz2}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto done = unpack(write_archive(testing::build_archive(format, items)));
        ASSERT_TRUE(done) << done.error();
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            auto perms = fs::status(target / "bin" / row.name).permissions();
            EXPECT_EQ(perms & (P::all | P::set_uid | P::set_gid | P::sticky_bit), row.expected);
        }
    }
    ::umask(old_umask);
}

TEST_F(Unpack, TargetPathThroughDotDot) {
    target = dir / "elsewhere" / ".." / "toolchain" / "thing";
    fs::create_directories(dir / "elsewhere");
    for (ArchiveFormat format : {ArchiveFormat::TarGz, ArchiveFormat::Zip}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto done = unpack(write_archive(testing::build_archive(format, {{"a/b.txt", "B"}})));
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(testing::read_text(dir / "toolchain" / "thing" / "a" / "b.txt"), "B");
    }
}

TEST_F(Unpack, LeftoverStagingIsClearedAndCancelStops) {
    testing::write_text(dir / "toolchain" / "thing.staging" / "stale.txt", "S");
    auto archive = write_archive(testing::build_archive(ArchiveFormat::TarGz, {{"a.txt", "A"}}));
    ASSERT_TRUE(unpack(archive));
    EXPECT_FALSE(fs::exists(target / "stale.txt"));

    cancel = true;
    auto done = unpack(archive);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Cancelled.");
    EXPECT_TRUE(is_up_to_date(target, pin));
}

}  // namespace
}  // namespace palmshore
