#include "disc/wia_group_cache.h"

#include <system_error>

namespace palmshore::disc::wia {

GroupCache::GroupCache(const Layout& layout, WiaFile& file)
    : layout_(layout), file_(file), current_(std::make_unique<GroupDecoder>(layout)) {}

GroupCache::~GroupCache() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

Result<GroupView> GroupCache::get(const GroupRequest& request, const std::optional<GroupRequest>& next,
                                  const std::optional<GroupRequest>& after_next) {
    if (current_request_ == request) return current_->decode(file_, request);  // cached: no work
    bool sequential = request.index == last_index_ + 1;
    last_index_ = request.index;
    {
        std::unique_lock lock(mutex_);
        if (ahead_request_ == request) {
            wake_.wait(lock, [&] { return !busy_; });
            ahead_request_.reset();
            if (ahead_ok_) {
                // The worker's decoder holds this group: take it, and give it the old one to
                // decode the group after next, while this thread decodes the next one when
                // asked: two groups decoding at once.
                std::swap(current_, ahead_);
                current_request_ = request;
                lock.unlock();
                if (sequential && after_next) start_ahead(*after_next);
                return current_->decode(file_, request);  // cached: no work
            }
        }
    }
    // Not decoded ahead (or that failed, and decoding here gives the failure's text).
    if (sequential && next) start_ahead(*next);
    current_request_.reset();
    auto decoded = current_->decode(file_, request);
    if (!decoded) return decoded;
    current_request_ = request;
    return decoded;
}

void GroupCache::start_ahead(const GroupRequest& request) {
    std::unique_lock lock(mutex_);
    if (busy_ || ahead_request_ == request || request.index >= layout_.groups.size()) return;
    if (!ahead_file_) {
        auto file = WiaFile::open(file_.path());
        if (!file) return;  // no second handle: read without decoding ahead
        ahead_file_.emplace(std::move(*file));
    }
    if (!ahead_) ahead_ = std::make_unique<GroupDecoder>(layout_);
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            return;  // no thread to spare: read without decoding ahead
        }
    }
    ahead_request_ = request;
    ahead_ok_ = false;
    busy_ = true;
    lock.unlock();
    wake_.notify_all();
}

void GroupCache::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || busy_; });
        if (stop_) return;
        GroupRequest request = *ahead_request_;
        GroupDecoder* decoder = ahead_.get();
        lock.unlock();
        bool ok = decoder->decode(*ahead_file_, request).has_value();
        lock.lock();
        ahead_ok_ = ok;
        busy_ = false;
        wake_.notify_all();
    }
}

}  // namespace palmshore::disc::wia
