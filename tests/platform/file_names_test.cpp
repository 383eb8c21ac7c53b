#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/reparse_tag.h"

namespace palmshore::platform {
namespace {

#ifdef _WIN32
constexpr bool names_ignore_case = true;
#else
constexpr bool names_ignore_case = false;
#endif

// Two names of one folder are one entry exactly when the file system says so: Windows ignores
// case, POSIX file systems compare bytes.
TEST(FileNameKey, MatchesNamesAsTheFileSystemDoes) {
    struct Row {
        const char* a;
        const char* b;
        bool same_ignoring_case;
        bool same_by_bytes;
    };
    const Row rows[] = {
        {"sub", "sub", true, true},
        {"Sub", "sub", true, false},
        {"README.TXT", "readme.txt", true, false},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true, false},  // Été, éTÉ
        {"sub", "sub2", false, false},
        {"a", "b", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        const auto a = std::filesystem::path(std::u8string(row.a, row.a + std::strlen(row.a)));
        const auto b = std::filesystem::path(std::u8string(row.b, row.b + std::strlen(row.b)));
        EXPECT_EQ(file_name_key(a) == file_name_key(b), names_ignore_case ? row.same_ignoring_case : row.same_by_bytes);
    }
}

// Of all reparse points, only symbolic links and junctions point elsewhere; the others are
// the files and folders they appear as and must be copied and deleted like them.
TEST(ReparseTag, OnlySymbolicLinksAndJunctionsAreLinks) {
    struct Row {
        const char* kind;
        std::uint32_t tag;
        bool link;
    };
    const Row rows[] = {
        {"symbolic link", 0xA000000C, true},
        {"junction or mounted volume", 0xA0000003, true},
        {"cloud file placeholder", 0x9000001A, false},
        {"cloud file placeholder, other provider", 0x9000301A, false},
        {"deduplicated file", 0x80000013, false},
        {"app execution alias", 0x8000001B, false},
        {"WSL symbolic link", 0xA000001D, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(reparse_tag_is_link(row.tag), row.link);
    }
}

}  // namespace
}  // namespace palmshore::platform
