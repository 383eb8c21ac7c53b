// The cancel flag: one atomic boolean per running job. The window's Cancel button sets it; every
// long operation (extraction, verification, download, unpacking, child processes) reads it and
// stops with the message "Cancelled.".
#pragma once

#include <atomic>

namespace palmshore {

using CancelFlag = std::atomic<bool>;

inline constexpr const char* cancelled_message = "Cancelled.";

inline bool is_cancelled(const CancelFlag& flag) { return flag.load(std::memory_order_relaxed); }

}  // namespace palmshore
