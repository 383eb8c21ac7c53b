/*
 * Hashes label and value pairs into one hex digest. The initializer_list overload forwards to the
 * span one, so both give the same digest for the same pairs.
 */
#include "pipeline/fingerprint.h"

#include "util/sha256.h"

namespace palmshore {

std::string fingerprint(std::span<const FingerprintPair> pairs) {
    // Static, so its address stays valid for each update call.
    static constexpr char zero = '\0';
    Sha256 hash;
    for (const auto& [label, value] : pairs) {
        hash.update(std::span<const char>(label.data(), label.size()));
        hash.update(std::span<const char>(&zero, 1));
        hash.update(std::span<const char>(value.data(), value.size()));
        // Example: ("ab", "c") hashes "ab\0c\0", while ("a", "bc") hashes "a\0bc\0".
        hash.update(std::span<const char>(&zero, 1));
    }
    return hash.finish_hex();
}

std::string fingerprint(std::initializer_list<FingerprintPair> pairs) {
    return fingerprint(std::span<const FingerprintPair>(pairs.begin(), pairs.size()));
}

}  // namespace palmshore
