// A release's SHA256SUMS.txt.minisig and the compiled-in key text: whatever they hold, the parsers
// give a signature or a message, and a signature that reads is checked without harm against a key
// and the rest of the input as the list. A trusted comment never spans lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download/release_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto key = parse_release_key(text.substr(0, 64));
    auto signature = parse_release_signature(text);
    if (!signature) return 0;
    if (signature->trusted_comment.find('\n') != std::string::npos) std::abort();
    ReleaseKey fixed;
    fixed.key_id = signature->key_id;
    (void)check_release_signature(*signature, key ? *key : fixed, text.substr(text.size() / 2));
    return 0;
}
