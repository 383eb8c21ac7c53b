// Which kind of build this launcher is, and where a developer's checkout of the game's code is.
#pragma once

#include <filesystem>
#include <optional>

namespace palmshore {

// A development build carries no source package pin: it builds from a checkout.
bool is_development_build();

// True when `folder` holds runtime/CMakeLists.txt, projects/lagoon/manifest.yml (files) and
// translator/src/Translator.Cli (a folder); links in their place do not count.
bool is_source_checkout(const std::filesystem::path& folder);

// The checkout to build from: the --workspace folder when it is one (in canonical form). Without
// one, a development build looks in the launcher's folder and its ancestors, then in the current
// folder and its ancestors; a release build uses its source package instead and gets nothing.
std::optional<std::filesystem::path> find_checkout(const std::optional<std::filesystem::path>& workspace);

}  // namespace palmshore
