// sync_tree: mirrors a folder, rewriting only the files whose bytes differ, so that a refreshed
// source package keeps the timestamps of unchanged files and the game's build stays incremental.
//
// It runs in two phases. The walk brings the folder structure in line (creates folders, removes
// entries of the wrong kind and entries the source does not have) and collects every file that
// exists on both sides. Those pairs are then compared on a few threads, since reading both sides
// of thousands of small files is most of the work, and the ones that differ are copied.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_reading(const fs::path& path) {
#ifdef _WIN32
    return File(_wfopen(path.c_str(), L"rb"));
#else
    return File(std::fopen(path.c_str(), "rb"));
#endif
}

// True when both files can be read whole and hold the same bytes. Unbuffered reads of one
// chunk at a time: for the small files of a source tree this is one read for the data and one
// that finds the end, with no size queries, which is most of what mirroring costs.
bool same_file_contents(const fs::path& a, const fs::path& b) {
    File first = open_for_reading(a), second = open_for_reading(b);
    if (!first || !second) return false;
    std::setvbuf(first.get(), nullptr, _IONBF, 0);
    std::setvbuf(second.get(), nullptr, _IONBF, 0);
    static constexpr std::size_t chunk = 256 * 1024;
    thread_local std::unique_ptr<char[]> buffers = std::make_unique<char[]>(2 * chunk);
    char* left = buffers.get();
    char* right = left + chunk;
    for (;;) {
        const std::size_t got = std::fread(left, 1, chunk, first.get());
        if (std::fread(right, 1, chunk, second.get()) != got || std::memcmp(left, right, got) != 0) return false;
        // fread is short only at the end or on an error; both files ended at the same byte.
        if (got < chunk) return !std::ferror(first.get()) && !std::ferror(second.get());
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
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) return fail(cannot("create", destination, error));
    fs::directory_iterator entries(source, error);
    if (error) return fail(cannot("list", source, error));

    std::unordered_set<fs::path::string_type> seen;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const fs::path& from = entries->path();
        fs::path name = from.filename();
        if (name == pin_file_name) continue;
        seen.insert(platform::file_name_key(name));
        fs::path to = destination / name;
        const fs::file_type existing = fs::symlink_status(to, error).type();
        const bool to_exists = existing != fs::file_type::not_found && existing != fs::file_type::none;
        const bool to_is_folder = existing == fs::file_type::directory && is_real_folder(to);
        // The listing already knows each entry's kind, so most entries cost no extra call here.
        const bool from_is_folder = !entries->is_symlink(error) && entries->is_directory(error) && is_real_folder(from);
        if (from_is_folder) {
            if (auto cleared = clear_if(to_exists && !to_is_folder, to); !cleared) return cleared;
            if (auto nested = walk(from, to, mirror); !nested) return nested;
        } else {
            if (auto cleared = clear_if(to_is_folder, to); !cleared) return cleared;
            mirror.files.push_back({from, std::move(to), to_exists && !to_is_folder});
        }
    }

    fs::directory_iterator existing(destination, error);
    if (error) return {};
    for (; existing != fs::directory_iterator(); existing.increment(error)) {
        if (error) break;
        fs::path name = existing->path().filename();
        // Names are matched the way the destination's file system matches them: on Windows a
        // folder renamed only in case ("Sub" to "sub") is the folder just walked, and deleting it
        // would take the files queued for copying with it.
        if (name == pin_file_name || seen.contains(platform::file_name_key(name))) continue;
        if (auto failed = remove_path(existing->path())) return fail(delete_error(existing->path(), failed));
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
