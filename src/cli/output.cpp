#include "cli/output.h"

#include <cstdio>
#include <mutex>

#include "platform/console.h"

namespace palmshore {
namespace {

// The pipeline's threads print through the install command's observer while the main thread
// may print too; the lock keeps each text whole and the line state true.
std::mutex err_lock;
bool err_mid_line = false;

}  // namespace

void print_out(std::string_view text) {
    platform::write_text(stdout, text);
}

void print_err(std::string_view text) {
    std::lock_guard hold(err_lock);
    if (text.empty()) return;
    platform::write_text(stderr, text);
    err_mid_line = text.back() != '\n';
}

void end_progress_line() {
    std::lock_guard hold(err_lock);
    if (!err_mid_line) return;
    platform::write_text(stderr, "\n");
    err_mid_line = false;
}

}  // namespace palmshore
