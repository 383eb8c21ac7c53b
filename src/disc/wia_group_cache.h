// The groups a WIA/RVZ reader holds: the one being read, and during sequential reading one of the
// next two, decoded meanwhile on a worker thread with its own file handle. The caller's thread
// and the worker take turns: while one decodes group k, the other decodes k+1, so decompression
// of slow methods (LZMA, bzip2) runs on two cores.
//
// Memory: two decoded groups at most. The worker starts with the second group of a sequential
// run and stops when the cache is destroyed. Used from one thread at a time, like its reader.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "disc/wia_file.h"
#include "disc/wia_group.h"
#include "disc/wia_layout.h"
#include "util/result.h"

namespace palmshore::disc::wia {

class GroupCache {
public:
    GroupCache(const Layout& layout, WiaFile& file);
    ~GroupCache();
    GroupCache(const GroupCache&) = delete;
    GroupCache& operator=(const GroupCache&) = delete;

    // The group's data, valid until the next call. `next` and `after_next` are the groups that
    // follow it in the same area, if any: decoded ahead when the reads look sequential.
    [[nodiscard]] Result<GroupView> get(const GroupRequest& request, const std::optional<GroupRequest>& next,
                                        const std::optional<GroupRequest>& after_next);

private:
    void start_ahead(const GroupRequest& request);
    void work();

    const Layout& layout_;
    WiaFile& file_;
    std::unique_ptr<GroupDecoder> current_;
    std::optional<GroupRequest> current_request_;
    std::uint32_t last_index_ = UINT32_MAX;

    // Shared with the worker, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<GroupDecoder> ahead_;  // owned by the worker while busy_
    std::optional<WiaFile> ahead_file_;
    std::optional<GroupRequest> ahead_request_;
    bool busy_ = false;
    bool ahead_ok_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace palmshore::disc::wia
