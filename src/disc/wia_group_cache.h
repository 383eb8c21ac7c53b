// The decoded data a WIA/RVZ reader holds, and the workers that decode groups ahead of it.
//
// Data is held in windows of at most 4 MiB of one group. A read that is not part of a sequential
// run is decoded on the caller's thread, by a stream that stays in its group, so reading on
// through a group of any size decodes each byte once. Once reads run forward from one group to
// the next (or skip a few, as between two files), the following groups of the same area are
// queued, in order, for a pool of workers (one per core, at most four), each with its own
// decoder: slow methods (LZMA, bzip2) then decompress on every core while the caller only
// copies. The queue grows with the length of the run, up to 16 groups; a read elsewhere drops it.
//
// Memory: decoded windows ahead share a budget of 64 MiB (at least two windows), of which a run
// may use twice what it has read so far, so that reading a small file in order does not set
// the workers decoding 64 MiB nobody asked for. A worker takes a window from the budget only
// when enough remains for every window the groups before its own still need, so the group being
// read can always go on and large groups (512 MiB chunks) simply run with fewer groups ahead.
// Add the caller's own window and, per decoder, its dictionary and a 256 KiB piece of stored
// input.
//
// The exception lists of the groups read lately are kept beside them (exception_lists()), as
// their decoding found them, so that rebuilding a group's hash blocks decodes nothing again.
//
// Used from one thread at a time, like its reader; the workers stop when the cache is destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "disc/wia_file.h"
#include "disc/wia_group.h"
#include "disc/wia_layout.h"
#include "util/result.h"

namespace palmshore::disc::wia {

class GroupCache {
public:
    static constexpr std::uint64_t window_limit = 4u << 20;
    static constexpr std::uint64_t budget_bytes = 64u << 20;
    static constexpr std::size_t max_groups_ahead = 16;
    static constexpr unsigned max_workers = 4;

    // `layout` and `file` must outlive the cache.
    GroupCache(const Layout& layout, const WiaFile& file);
    ~GroupCache();
    GroupCache(const GroupCache&) = delete;
    GroupCache& operator=(const GroupCache&) = delete;

    // Copies the group's data from `offset` into `out`, as much of it as one window holds (at
    // least one byte); returns how many bytes were copied. Errors name the group.
    [[nodiscard]] Result<std::size_t> read(const GroupRequest& request, std::uint64_t offset,
                                           std::span<std::uint8_t> out);

    using ExceptionLists = std::vector<std::vector<HashException>>;
    // The exception lists of group `index` (into the group table) when read() served it lately;
    // nullptr when it did not, or the lists were too long to keep.
    const ExceptionLists* exception_lists(std::uint32_t index) const;

private:
    static constexpr std::size_t recent_lists = 64;  // 2 MiB of the smallest groups, 32 times over
    using Buffer = std::unique_ptr<std::uint8_t[]>;

    // One group queued for the workers, with its decoded windows not yet taken by the reader.
    struct Job {
        GroupRequest request;
        std::uint64_t windows = 0;   // in the group
        std::uint64_t produced = 0;  // decoded so far, always from the first
        std::uint64_t taken = 0;     // handed to the reader or passed over
        std::deque<Buffer> ready;    // windows [taken, produced)
        bool zero = false;           // stored as all zeros: nothing to decode
        ExceptionLists lists;        // as the worker's stream found them
        bool lists_kept = false;
        bool claimed = false;
        bool abandoned = false;
        bool failed = false;
        std::string error;
    };

    // The window the reader is copying from.
    struct Held {
        std::optional<GroupRequest> request;
        std::uint64_t begin = 0;
        std::size_t size = 0;
        bool zero = false;
        const std::uint8_t* bytes = nullptr;
        Buffer buffer;  // from the budget; empty when the window is the caller's own
    };

    std::uint64_t window_count(const GroupRequest& request) const;
    bool serve_queued(std::unique_lock<std::mutex>& lock, const GroupRequest& request, std::uint64_t window,
                      std::string& error);
    [[nodiscard]] Status decode_here(const GroupRequest& request, std::uint64_t window);
    void note_progress(const GroupRequest& request, std::uint64_t window, bool from_queue);
    static bool continues(const GroupRequest& last, const GroupRequest& next);
    void top_up();
    void start_workers();
    void work(GroupStream& stream);
    bool may_take_buffer(const Job& job) const;
    Buffer take_buffer();
    void give_back(Buffer buffer);
    void release_held();
    void drop_ready_before(Job& job, std::uint64_t window);
    void abandon_all();
    void keep_lists(std::uint32_t index, const ExceptionLists& lists);

    const Layout& layout_;
    const WiaFile& file_;
    const std::uint64_t window_size_;
    const std::uint64_t budget_windows_;

    // The caller's own decoding, for reads outside a sequential run.
    GroupStream direct_;
    Buffer direct_buffer_;
    Held held_;
    std::optional<GroupRequest> last_request_;
    std::uint64_t last_window_ = 0;
    std::size_t run_ = 0;             // groups read one after the other so far
    std::uint64_t run_windows_ = 0;   // windows read in this run
    std::deque<std::pair<std::uint32_t, ExceptionLists>> lists_;  // of the groups read last, newest last

    // Shared with the workers, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> queue_;  // in the order the reader will want them
    std::vector<Buffer> spare_;               // budget buffers not in use
    std::uint64_t in_use_ = 0;                // budget buffers held anywhere
    std::uint64_t allowed_windows_ = 2;       // the part of the budget the run has earned
    bool stop_ = false;
    std::vector<std::unique_ptr<GroupStream>> streams_;  // one per worker
    std::vector<std::thread> workers_;
};

}  // namespace palmshore::disc::wia
