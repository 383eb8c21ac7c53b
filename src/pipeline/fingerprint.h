// A stage's record in the launcher state: one digest over the inputs the stage completed with.
// A later run computes it again and skips the stage when nothing changed.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace palmshore {

struct FingerprintPair {
    std::string_view label;
    std::string_view value;
};

// Lower-case hex SHA-256 over every pair in order, each as label, a zero byte, value, a zero
// byte. The zero bytes keep ("ab", "c") and ("a", "bc") apart.
std::string fingerprint(std::span<const FingerprintPair> pairs);
std::string fingerprint(std::initializer_list<FingerprintPair> pairs);

}  // namespace palmshore
