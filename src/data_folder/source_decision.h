// Where the game's code comes from for this run: the release's source package in the home, a
// developer's checkout, or nowhere (only building needs a source).
#pragma once

#include <filesystem>

namespace palmshore {

struct SourceDecision {
    enum class Kind { None, Package, Checkout };
    Kind kind = Kind::None;
    std::filesystem::path folder;  // home/source for a package, the checkout's folder for a checkout
};

}  // namespace palmshore
