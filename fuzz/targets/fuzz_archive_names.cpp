// Archive entry names: a tar or a zip is built from fuzzed names, folders and links, and unpacked
// into a folder deep inside a private sandbox. Nothing may land outside the target (and its
// staging and set-aside siblings), and no link may appear inside it.
//
// Input: one byte of flags (bit 0: zip instead of gzip-tar, bit 1: strip the top folder), then up
// to 16 entries, each a kind byte, a name up to a line feed and, for links, a target up to the
// next one. Absolute names and link targets are moved under the sandbox, and a name climbs at
// most four folders, so a fault shows inside the sandbox instead of writing anywhere else.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download/archive_builder.h"
#include "download/unpack.h"
#include "manifest/entry.h"

namespace {

namespace fs = std::filesystem;
using palmshore::testing::ArchiveItem;

constexpr std::size_t max_entries = 16;
constexpr std::size_t max_name = 64;
constexpr int max_climbs = 4;  // ".." components kept in one name; more climb no differently
constexpr int depth = 6;       // so the target lies deeper than any name can climb

// A name or link target. Archives cannot carry a NUL inside a name, and libarchive's writer,
// once it refuses an entry (an empty name), keeps its buffers: neither is worth building.
std::string next_field(std::string_view& input) {
    std::size_t end = input.find('\n');
    std::string field(input.substr(0, std::min<std::size_t>({end, input.size(), max_name})));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    std::erase(field, '\0');
    // A deeper nest would cost every run more folders to make and walk than it could find.
    int climbs = 0;
    for (std::size_t at = 0; (at = field.find("..", at)) != std::string::npos; at += 2) {
        const bool starts = at == 0 || field[at - 1] == '/' || field[at - 1] == '\\';
        const bool ends = at + 2 == field.size() || field[at + 2] == '/' || field[at + 2] == '\\';
        if (starts && ends && ++climbs > max_climbs) field.replace(at, 2, "xx");
    }
    return field.empty() ? "x" : field;
}

const fs::path& sandbox() {
    static const fs::path path = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : "/tmp") /
                                 ("palmshore-fuzz-archive-" + std::to_string(getpid()));
    return path;
}

// The fault, reported as a crash so that libFuzzer keeps the input.
[[noreturn]] void escaped(const fs::path& path, const char* how) {
    std::fprintf(stderr, "%s: %s\n", how, path.c_str());
    std::abort();
}

void check_sandbox(const fs::path& nest) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(sandbox(), error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(sandbox());
        if (relative == "archive") continue;
        // Above the target only the chain of nest folders may exist.
        int parts = 0;
        bool chain = !it->is_symlink(error) && it->is_directory(error);
        for (const auto& part : relative) chain = chain && part == "d" && ++parts <= depth;
        if (chain) continue;
        const fs::path in_nest = it->path().lexically_relative(nest);
        if (in_nest.empty() || *in_nest.begin() == "..") escaped(it->path(), "written outside the target");
        if (!in_nest.begin()->native().starts_with("target")) escaped(it->path(), "written beside the target");
        if (it->is_symlink(error)) escaped(it->path(), "a link was made");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool zip = data[0] & 1;
    const bool strip = data[0] & 2;

    std::vector<ArchiveItem> items;
    while (!input.empty() && items.size() < max_entries) {
        ArchiveItem item;
        const unsigned kind = static_cast<unsigned char>(input.front()) % 4;
        input.remove_prefix(1);
        item.type = static_cast<ArchiveItem::Type>(kind);
        item.name = next_field(input);
        if (!item.name.empty() && item.name.front() == '/') item.name = (sandbox() / "outside").native() + item.name;
        if (item.type == ArchiveItem::Type::File) item.content = "x";
        if (item.type == ArchiveItem::Type::Symlink || item.type == ArchiveItem::Type::Hardlink) {
            item.link_target = next_field(input);
            if (item.link_target.front() == '/') item.link_target = (sandbox() / "outside").native() + item.link_target;
        }
        items.push_back(std::move(item));
    }
    std::string archive;
    try {
        archive = palmshore::testing::build_archive(zip ? palmshore::testing::ArchiveFormat::Zip
                                                        : palmshore::testing::ArchiveFormat::TarGz,
                                                    items);
    } catch (const std::exception&) {
        return 0;  // a name the archive writer itself refuses
    }

    std::error_code error;
    fs::remove_all(sandbox(), error);
    fs::path nest = sandbox();
    for (int i = 0; i < depth; ++i) nest /= "d";
    fs::create_directories(nest, error);
    if (error) return 0;
    const fs::path archive_path = sandbox() / "archive";
    if (std::FILE* file = std::fopen(archive_path.c_str(), "wb")) {
        std::fwrite(archive.data(), 1, archive.size(), file);
        std::fclose(file);
    }

    palmshore::Entry entry;
    entry.name = "fuzzed";
    entry.sha256 = std::string(64, '0');
    entry.strip = strip;
    palmshore::CancelFlag cancel{false};
    (void)palmshore::unpack_pinned(entry, archive_path, nest / "target", cancel);
    check_sandbox(nest);
    // Only a crash (what escaped) leaves the sandbox behind; libFuzzer ends without exit handlers.
    fs::remove_all(sandbox(), error);
    return 0;
}
