// Windows side only: telling links from the other reparse points.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace palmshore::platform::windows {

// The reparse tag of the entry itself (0 when it is no reparse point), never of what it points
// at; nothing when the entry cannot be looked at. `path` is in its long form.
std::optional<DWORD> reparse_tag(const std::wstring& path);

}  // namespace palmshore::platform::windows
