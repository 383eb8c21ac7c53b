// The pinned-download manifest: toolchain.toml, compiled into the launcher so that the program
// itself vouches for every archive it downloads. Nothing is read from disk.
//
//   load_manifest      the entries of the compiled-in text, in manifest order. The text is part
//                      of the program, so a text that does not load is a defect of the build:
//                      the launcher prints "toolchain.toml is invalid: <reason>" or
//                      "toolchain.toml: bad sha256 for <name>" and stops at once.
//   parse_manifest     the same reading of any text, with the failure returned as that message.
#pragma once

#include <string_view>
#include <vector>

#include "manifest/entry.h"
#include "util/result.h"

namespace palmshore {

std::vector<Entry> load_manifest();

[[nodiscard]] Result<std::vector<Entry>> parse_manifest(std::string_view text);

// The compiled-in text of toolchain.toml (generated at build time).
std::string_view compiled_manifest_text();

}  // namespace palmshore
