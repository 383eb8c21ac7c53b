/*
 * Buffers the run log's text in memory and hands it to the file in large writes. A log without a
 * file, the default one or one already closed, drops all text, and every write error is swallowed.
 */
#include "pipeline/run_log.h"

#include <utility>

namespace palmshore {

namespace {
constexpr std::size_t flush_at = 64 * 1024;
}

Result<RunLog> RunLog::create(const std::filesystem::path& path) {
    auto file = platform::OutputFile::create(path);
    if (!file) return fail(file.error().message());
    return RunLog(std::move(*file));
}

RunLog& RunLog::operator=(RunLog&& other) noexcept {
    if (this != &other) {
        // The target's own file is flushed and closed before it takes the other's, so none of its
        // buffered text is lost.
        close();
        file_ = std::move(other.file_);
        pending_ = std::move(other.pending_);
        // A moved-from optional still holds a value, so it is reset; otherwise the source's
        // destructor would close the file that now belongs to this log.
        other.file_.reset();
    }
    return *this;
}

RunLog::~RunLog() { close(); }

void RunLog::write(std::string_view text) {
    if (!file_) return;
    pending_.append(text);
    if (pending_.size() >= flush_at) flush();
}

void RunLog::flush() {
    if (!file_ || pending_.empty()) return;
    (void)file_->write_all(pending_);
    pending_.clear();
}

void RunLog::close() {
    flush();
    if (file_) (void)file_->close();
    // After reset, later close() and flush() calls do nothing, so the destructor can call close()
    // again.
    file_.reset();
}

}  // namespace palmshore
