#include "disc/wia_group_cache.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <fmt/core.h>

namespace palmshore::disc::wia {

GroupCache::GroupCache(const Layout& layout, const WiaFile& file)
    : layout_(layout),
      file_(file),
      window_size_(std::clamp<std::uint64_t>(layout.chunk_size, 1, window_limit)),
      budget_windows_(std::max<std::uint64_t>(2, budget_bytes / window_size_)),
      direct_(layout) {}

GroupCache::~GroupCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        abandon_all();
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

std::uint64_t GroupCache::window_count(const GroupRequest& request) const {
    return std::max<std::uint64_t>(1, (request.size + window_size_ - 1) / window_size_);
}

Result<std::size_t> GroupCache::read(const GroupRequest& request, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::uint64_t window = offset / window_size_;
    if (!(held_.request == request && held_.begin == window * window_size_)) {
        std::string error;
        bool served;
        {
            std::unique_lock lock(mutex_);
            release_held();
            served = serve_queued(lock, request, window, error);
        }
        if (!error.empty()) return fail(fmt::format("group {}: {}", request.index, error));
        if (!served) {
            if (auto done = decode_here(request, window); !done)
                return fail(fmt::format("group {}: {}", request.index, done.error()));
        }
        note_progress(request, window, served);
    }
    std::uint64_t inside = offset - held_.begin;
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), held_.size - inside));
    if (held_.zero) std::memset(out.data(), 0, count);
    else std::memcpy(out.data(), held_.bytes + inside, count);
    return count;
}

// Takes the window from the queue when the group is queued, waiting for a worker to decode it.
// False when this thread has to decode it itself; `error` is set when a worker failed on it.
bool GroupCache::serve_queued(std::unique_lock<std::mutex>& lock, const GroupRequest& request, std::uint64_t window,
                              std::string& error) {
    auto found = std::find_if(queue_.begin(), queue_.end(), [&](const auto& job) { return job->request == request; });
    if (found == queue_.end()) {
        // Reading on through the group before the queue keeps the queue; anything else ends it.
        if (queue_.empty() || following_group(request) != queue_.front()->request) abandon_all();
        return false;
    }
    while (queue_.front()->request != request) {  // groups passed over
        Job& passed = *queue_.front();
        passed.abandoned = true;
        drop_ready_before(passed, passed.windows);
        queue_.pop_front();
    }
    changed_.notify_all();
    Job& job = *queue_.front();
    std::uint64_t begin = window * window_size_;
    std::size_t size = static_cast<std::size_t>(std::min(window_size_, request.size - begin));
    if (job.zero) {
        keep_lists(request.index, {});
        held_ = Held{request, begin, size, true, nullptr, {}};
        return true;
    }
    if (window < job.taken) {  // backwards: decode it here
        abandon_all();
        return false;
    }
    while (true) {
        drop_ready_before(job, window);
        if (job.produced > window) break;
        if (job.failed) {
            error = job.error;
            abandon_all();
            return false;
        }
        changed_.wait(lock);
    }
    if (job.lists_kept) {
        keep_lists(request.index, job.lists);
        job.lists_kept = false;
        job.lists.clear();
    }
    held_.buffer = std::move(job.ready.front());
    job.ready.pop_front();
    job.taken = window + 1;
    held_.request = request;
    held_.begin = begin;
    held_.size = size;
    held_.zero = false;
    held_.bytes = held_.buffer.get();
    return true;
}

// Decodes the window on this thread, going on from where the stream stands when it can.
Status GroupCache::decode_here(const GroupRequest& request, std::uint64_t window) {
    std::uint64_t begin = window * window_size_;
    std::size_t size = static_cast<std::size_t>(std::min(window_size_, request.size - begin));
    if (!direct_.can_reach(request, begin)) {
        if (auto started = direct_.begin(file_, request); !started) return started;
        if (direct_.lists_kept()) keep_lists(request.index, direct_.exception_lists());
    }
    if (direct_.all_zero()) {
        held_ = Held{request, begin, size, true, nullptr, {}};
        return {};
    }
    if (auto skipped = direct_.skip_to(begin); !skipped) return skipped;
    if (!direct_buffer_) direct_buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(window_size_);
    if (auto done = direct_.read({direct_buffer_.get(), size}); !done) return done;
    held_ = Held{request, begin, size, false, direct_buffer_.get(), {}};
    return {};
}

// Counts how long reads have run forward from group to group, and keeps the queue ahead of them.
// A read that skips a few groups (the padding between two files) still continues the run.
void GroupCache::note_progress(const GroupRequest& request, std::uint64_t window, bool from_queue) {
    if (last_request_ == request) {
        if (window > last_window_) run_ = std::max<std::size_t>(run_, 1);
    } else if (from_queue || (last_request_ && continues(*last_request_, request))) {
        ++run_;
    } else {
        run_ = 0;
    }
    last_request_ = request;
    last_window_ = window;
    run_windows_ = run_ == 0 ? 0 : run_windows_ + 1;
    if (run_ == 0) return;
    std::lock_guard lock(mutex_);
    // Decoding ahead grows with what the run has read: a few sequential reads (a small system
    // file) cost a few windows of work, a whole extraction gets the whole budget.
    std::uint64_t allowed = std::clamp<std::uint64_t>(2 * run_windows_, 2, budget_windows_);
    if (allowed > allowed_windows_) changed_.notify_all();
    allowed_windows_ = allowed;
    top_up();
}

bool GroupCache::continues(const GroupRequest& last, const GroupRequest& next) {
    return next.stride == last.stride && next.area_end == last.area_end && next.position > last.position &&
           next.index - last.index <= max_groups_ahead;
}

void GroupCache::top_up() {
    if (workers_.empty()) start_workers();
    if (workers_.empty()) return;  // no thread to spare: every group is decoded by the reader
    std::size_t wanted = std::min(max_groups_ahead, run_ + 1);
    GroupRequest tail = *last_request_;
    std::size_t ahead = 0;
    if (!queue_.empty()) {
        tail = queue_.back()->request;
        ahead = queue_.size() - (queue_.front()->request == *last_request_ ? 1 : 0);
    }
    bool added = false;
    while (ahead < wanted) {
        auto next = following_group(tail);
        if (!next) break;
        auto job = std::make_shared<Job>();
        job->request = *next;
        job->windows = window_count(*next);
        job->zero = layout_.groups[next->index].stored_size == 0;
        if (job->zero) job->produced = job->windows;
        queue_.push_back(std::move(job));
        tail = *next;
        ++ahead;
        added = true;
    }
    if (added) changed_.notify_all();
}

void GroupCache::start_workers() {
    // Every stream exists before the first worker starts, so none of them moves while in use.
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, max_workers);
    streams_.reserve(count);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) streams_.push_back(std::make_unique<GroupStream>(layout_));
    for (unsigned i = 0; i < count; ++i) {
        try {
            workers_.emplace_back([this, stream = streams_[i].get()] { work(*stream); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

void GroupCache::work(GroupStream& stream) {
    std::unique_lock lock(mutex_);
    while (true) {
        std::shared_ptr<Job> job;
        changed_.wait(lock, [&] {
            if (stop_) return true;
            for (const auto& queued : queue_) {
                if (!queued->claimed && !queued->zero) {
                    job = queued;
                    return true;
                }
            }
            return false;
        });
        if (stop_) return;
        job->claimed = true;
        lock.unlock();
        Status started = stream.begin(file_, job->request);
        lock.lock();
        if (started && stream.lists_kept()) {
            job->lists = stream.exception_lists();
            job->lists_kept = true;
        }
        if (!started) {
            job->failed = true;
            job->error = started.error();
            changed_.notify_all();
            continue;
        }
        for (std::uint64_t w = 0; w < job->windows; ++w) {
            changed_.wait(lock, [&] { return stop_ || job->abandoned || may_take_buffer(*job); });
            if (stop_ || job->abandoned) break;
            Buffer buffer = take_buffer();
            lock.unlock();
            std::uint64_t begin = w * window_size_;
            std::size_t size = static_cast<std::size_t>(std::min(window_size_, job->request.size - begin));
            Status done = stream.read({buffer.get(), size});
            lock.lock();
            if (!done || job->abandoned) {
                give_back(std::move(buffer));
                if (!done) {
                    job->failed = true;
                    job->error = done.error();
                }
                changed_.notify_all();
                break;
            }
            job->ready.push_back(std::move(buffer));
            ++job->produced;
            changed_.notify_all();
        }
    }
}

// A window for `job` leaves enough of the budget for every window the groups before it still
// need, so the group being read is never stuck behind groups further ahead. The budget only grows
// during a run; a new run starts with an empty queue.
bool GroupCache::may_take_buffer(const Job& job) const {
    std::uint64_t reserved = 0;
    for (const auto& queued : queue_) {
        if (queued.get() == &job) break;
        if (!queued->zero && !queued->failed && !queued->abandoned) reserved += queued->windows - queued->produced;
    }
    return in_use_ + reserved < allowed_windows_;
}

GroupCache::Buffer GroupCache::take_buffer() {
    ++in_use_;
    if (!spare_.empty()) {
        Buffer buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }
    return std::make_unique_for_overwrite<std::uint8_t[]>(window_size_);
}

void GroupCache::give_back(Buffer buffer) {
    --in_use_;
    spare_.push_back(std::move(buffer));
}

void GroupCache::release_held() {
    if (held_.buffer) {
        give_back(std::move(held_.buffer));
        changed_.notify_all();
    }
    held_ = Held{};
}

void GroupCache::drop_ready_before(Job& job, std::uint64_t window) {
    bool dropped = false;
    while (job.taken < window && !job.ready.empty()) {
        give_back(std::move(job.ready.front()));
        job.ready.pop_front();
        ++job.taken;
        dropped = true;
    }
    if (dropped) changed_.notify_all();
}

void GroupCache::keep_lists(std::uint32_t index, const ExceptionLists& lists) {
    if (exception_lists(index) != nullptr) return;
    if (lists_.size() == recent_lists) lists_.pop_front();
    lists_.emplace_back(index, lists);
}

const GroupCache::ExceptionLists* GroupCache::exception_lists(std::uint32_t index) const {
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
        if (it->first == index) return &it->second;
    return nullptr;
}

void GroupCache::abandon_all() {
    for (const auto& job : queue_) {
        job->abandoned = true;
        while (!job->ready.empty()) {
            give_back(std::move(job->ready.front()));
            job->ready.pop_front();
        }
    }
    queue_.clear();
    changed_.notify_all();
}

}  // namespace palmshore::disc::wia
