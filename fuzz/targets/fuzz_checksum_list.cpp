// The release's checksum list: whatever it holds, a digest found for the launcher is 64 lower-case
// hexadecimal characters, listed on a line that names the launcher.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download/self_update.h"
#include "util/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore;
    constexpr std::string_view launcher_asset_name = "PalmshoreLauncher-linux-x86_64";
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    auto digest = listed_sha256(list, launcher_asset_name);
    if (!digest) return 0;
    if (!is_sha256_hex(*digest)) std::abort();
    if (list.find(launcher_asset_name) == std::string_view::npos) std::abort();
    return 0;
}
