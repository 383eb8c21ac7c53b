// The launcher state file: any bytes load as a state or as nothing, and a state that loads is
// saved and loaded back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data_folder/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore;
    auto state = parse_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!state) return 0;
    auto text = state_text(*state);
    if (!text) return 0;
    auto again = parse_state(*text);
    if (!again || *again != *state) std::abort();
    return 0;
}
