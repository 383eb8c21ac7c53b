// The release service's JSON answer: parse it, then everything the launcher derives from it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download/release_client.h"
#include "download/release_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore;
    auto release = parse_release(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!release) return 0;
    const std::string version = release_version_text(*release);
    if (!version.empty() && version.front() == 'v') std::abort();
    (void)parse_version(version);
    const std::string excerpt = notes_excerpt(release->body, 8);
    // Eight lines and the ellipsis line at most.
    if (std::count(excerpt.begin(), excerpt.end(), '\n') > 8) std::abort();
    return 0;
}
