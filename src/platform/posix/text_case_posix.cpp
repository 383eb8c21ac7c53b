// POSIX side of platform/text_case.h: ICU's mapping, the reference implementation of Unicode's
// casing rules.
#include "platform/text_case.h"

#include <unicode/ustring.h>

#include <climits>
#include <vector>

namespace palmshore::platform {
namespace {

// Runs one ICU conversion, growing the buffer once when ICU asks for more.
template <typename Char, typename Convert>
bool convert(std::vector<Char>& out, Convert&& run) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = run(out.data(), static_cast<int32_t>(out.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || (U_SUCCESS(status) && length > static_cast<int32_t>(out.size()))) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return false;
        out.resize(static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

}  // namespace

std::string lower_case(std::string_view text) {
    // ICU counts in 32-bit lengths; the names this serves are a few hundred bytes at most.
    if (text.size() > INT32_MAX / 4) return std::string(text);
    std::vector<UChar> wide(text.size() + 1);
    bool ok = convert(wide, [&](UChar* out, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                             nullptr, status);
        return length;
    });
    if (!ok) return std::string(text);
    std::vector<UChar> lower(wide.size() + 8);
    ok = convert(lower, [&](UChar* out, int32_t capacity, UErrorCode* status) {
        return u_strToLower(out, capacity, wide.data(), static_cast<int32_t>(wide.size()), "", status);
    });
    if (!ok) return std::string(text);
    std::vector<char> utf8(lower.size() * 3 + 1);
    ok = convert(utf8, [&](char* out, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strToUTF8(out, capacity, &length, lower.data(), static_cast<int32_t>(lower.size()), status);
        return length;
    });
    if (!ok) return std::string(text);
    return std::string(utf8.data(), utf8.size());
}

}  // namespace palmshore::platform
