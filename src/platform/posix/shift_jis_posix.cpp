// POSIX side of platform/shift_jis.h: glibc's iconv, whose "CP932" is the Windows code page.
#include "platform/shift_jis.h"

#include <iconv.h>

#include <cerrno>

namespace palmshore::platform {
namespace {

// Opening a converter costs more than decoding a name, so each thread keeps one; a descriptor
// must not be shared between threads.
struct Converter {
    iconv_t handle = ::iconv_open("UTF-8", "CP932");
    int open_error = handle == reinterpret_cast<iconv_t>(-1) ? errno : 0;
    ~Converter() {
        if (open_error == 0) ::iconv_close(handle);
    }
};

}  // namespace

std::expected<std::string, std::error_code> shift_jis_to_utf8(std::string_view bytes) {
    thread_local Converter converter;
    if (converter.open_error != 0) return std::unexpected(std::error_code(converter.open_error, std::generic_category()));
    // Back to the initial state, whatever an earlier failed call left.
    ::iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    // A byte becomes at most three in UTF-8 (the half-width katakana), a pair at most three.
    std::string text(bytes.size() * 3, '\0');
    std::string input(bytes);
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = text.data();
    std::size_t out_left = text.size();
    // EILSEQ for a bad pair, EINVAL for a lead byte cut off at the end: both are no text.
    if (::iconv(converter.handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        ::iconv(converter.handle, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1))
        return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
    text.resize(text.size() - out_left);
    return text;
}

}  // namespace palmshore::platform
