// Windows side only: the read-only attribute, which Windows files carry instead of permission bits.
#pragma once

#include <string>

namespace palmshore::platform::windows {

// Takes the read-only attribute off the entry at `path` (a long path), keeping its other
// attributes; a link is left alone. libarchive sets the attribute on every entry that its archive
// records without a write bit, and CopyFileW carries it along; the launcher's own folders have no
// use for it, while it makes writes, copies over the file and the older deletions fail with
// "Access is denied". Failures are left to the operation that follows.
void clear_read_only(const std::wstring& path);

}  // namespace palmshore::platform::windows
