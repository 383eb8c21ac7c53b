// sync_tree: mirrors a folder, rewriting only the files whose bytes differ, so that a refreshed
// source package keeps the timestamps of unchanged files and the game's build stays incremental.
//
// It runs in two phases. The walk brings the folder structure in line (creates folders, removes
// entries of the wrong kind and entries the source does not have) and collects every file that
// exists on both sides. Those pairs are then compared on a few threads, since reading both sides
// of thousands of small files is most of the work, and the ones that differ are copied.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

struct FilePair {
    fs::path source;
    fs::path destination;
    bool compare = false;  // both exist as files: copy only when they differ
};

struct Mirror {
    std::vector<FilePair> files;
    std::uint64_t changes = 0;
};

// True when both files can be read whole and hold the same bytes. One chunk at a time without
// size queries: for the small files of a source tree this is one read for the data and one that
// finds the end, which is most of what mirroring costs.
bool same_file_contents(const fs::path& a, const fs::path& b) {
    auto first = platform::InputFile::open(a);
    if (!first) return false;
    auto second = platform::InputFile::open(b);
    if (!second) return false;
    static constexpr std::size_t chunk = 256 * 1024;
    thread_local std::unique_ptr<std::uint8_t[]> buffers = std::make_unique<std::uint8_t[]>(2 * chunk);
    const std::span<std::uint8_t> left(buffers.get(), chunk), right(buffers.get() + chunk, chunk);
    for (std::uint64_t offset = 0;; offset += chunk) {
        auto got = first->read_at(offset, left);
        auto other = second->read_at(offset, right);
        if (!got || !other || *got != *other || std::memcmp(left.data(), right.data(), *got) != 0) return false;
        // A read is short only at the end; both files ended at the same byte.
        if (*got < chunk) return true;
    }
}

// A destination entry of the wrong kind (a file where a folder goes, or the other way) is
// removed before the source entry takes its place.
Status clear_if(bool wrong_kind, const fs::path& path) {
    if (!wrong_kind) return {};
    if (auto failed = remove_path(path)) return fail(failed.message());
    return {};
}

Status walk(const fs::path& source, const fs::path& destination, Mirror& mirror) {
    if (auto error = platform::create_folders(destination)) return fail(cannot("create", destination, error));
    auto entries = platform::list_folder(source);
    if (!entries) return fail(cannot("list", source, entries.error()));
    auto existing = platform::list_folder(destination);
    if (!existing) return fail(cannot("list", destination, existing.error()));
    // The destination's listing tells each entry's kind, so most entries cost no call of their own.
    std::unordered_map<fs::path::string_type, platform::EntryKind> there;
    for (const platform::FolderEntry& entry : *existing) there.emplace(platform::file_name_key(entry.name), entry.kind);

    std::unordered_set<fs::path::string_type> seen;
    for (const platform::FolderEntry& entry : *entries) {
        const fs::path& name = entry.name;
        if (name == pin_file_name) continue;
        const fs::path::string_type key = platform::file_name_key(name);
        seen.insert(key);
        const fs::path from = source / name;
        fs::path to = destination / name;
        const auto found = there.find(key);
        const bool to_exists = found != there.end();
        const bool to_is_folder = to_exists && found->second == platform::EntryKind::folder;
        if (entry.kind == platform::EntryKind::folder) {
            if (auto cleared = clear_if(to_exists && !to_is_folder, to); !cleared) return cleared;
            if (auto nested = walk(from, to, mirror); !nested) return nested;
        } else {
            if (auto cleared = clear_if(to_is_folder, to); !cleared) return cleared;
            mirror.files.push_back({from, std::move(to), to_exists && !to_is_folder});
        }
    }

    for (const platform::FolderEntry& entry : *existing) {
        // Names are matched the way the destination's file system matches them: on Windows a
        // folder renamed only in case ("Sub" to "sub") is the folder just walked, and deleting it
        // would take the files queued for copying with it.
        if (entry.name == pin_file_name || seen.contains(platform::file_name_key(entry.name))) continue;
        const fs::path path = destination / entry.name;
        if (auto failed = remove_path(path)) return fail(delete_error(path, failed));
        ++mirror.changes;
    }
    return {};
}

// Marks each pair whose files differ. Small batches are not worth a thread.
std::vector<char> find_differences(const std::vector<FilePair>& files) {
    std::vector<char> differs(files.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
            differs[i] = !files[i].compare || !same_file_contents(files[i].source, files[i].destination);
    };
    const unsigned helpers = files.size() < 64 ? 0 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u) - 1;
    std::vector<std::jthread> threads;
    for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    return differs;
}

}  // namespace

Result<std::uint64_t> sync_tree(const fs::path& source, const fs::path& destination) {
    Mirror mirror;
    if (auto walked = walk(source, destination, mirror); !walked) return fail(walked.error());
    const std::vector<char> differs = find_differences(mirror.files);
    for (std::size_t i = 0; i < mirror.files.size(); ++i) {
        if (!differs[i]) continue;
        if (auto failed = copy_file_over(mirror.files[i].source, mirror.files[i].destination))
            return fail(copy_error(mirror.files[i].source, failed));
        ++mirror.changes;
    }
    return mirror.changes;
}

}  // namespace palmshore
