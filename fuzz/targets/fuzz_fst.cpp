// The file system table: parse, count, look up every name, and ask whether it is safe to write.
#include <cstdint>
#include <span>

#include "disc/extract.h"
#include "disc/fst.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    auto fst = Fst::parse(std::span<const std::uint8_t>(data, size));
    if (!fst) return 0;
    (void)fst->data_bytes();
    (void)fst->file_count();
    for (std::uint32_t i = 1; i < fst->node_count(); ++i) {
        auto name = fst->name(i);
        if (name) (void)is_unsafe_name(*name);
    }
    return 0;
}
