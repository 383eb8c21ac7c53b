// Turning a verified archive into its target folder through a staging sibling, stamped with a
// pin file, so the target is always either the old complete content or the new one.
#pragma once

#include <filesystem>
#include <string_view>

#include "manifest/entry.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

// True when target/.palmshore-pin holds `pin` (white space at both ends ignored).
bool is_up_to_date(const std::filesystem::path& target, std::string_view pin);

// Unpacks `archive` (ZIP, gzip-tar or bzip2-tar, told apart by their first bytes) into `target`.
// The archive is left in place.
[[nodiscard]] Status unpack_pinned(const Entry& entry, const std::filesystem::path& archive,
                                   const std::filesystem::path& target, const CancelFlag& cancel);

}  // namespace palmshore
