#include "disc/rvz_packing.h"

#include <array>

#include "disc/wia_format.h"

namespace palmshore::disc::wia {

namespace {
constexpr std::uint32_t junk_flag = 0x80000000u;
constexpr std::uint64_t junk_period = 0x8000;
}  // namespace

Status rvz_unpack(ByteSource& in, std::uint64_t packed_size, std::span<std::uint8_t> out,
                  std::uint64_t data_position, JunkGenerator& junk) {
    std::uint64_t consumed = 0;
    std::size_t produced = 0;
    while (consumed < packed_size) {
        if (packed_size - consumed < 4) return fail("RVZ packed record header ends early");
        std::array<std::uint8_t, 4> head;
        if (auto got = in.read(head); !got) return got;
        consumed += 4;
        std::uint32_t word = load_be32(head.data());
        std::size_t length = word & ~junk_flag;
        if (length > out.size() - produced) return fail("RVZ packed data is larger than its group");
        std::span<std::uint8_t> target = out.subspan(produced, length);
        if (word & junk_flag) {
            if (packed_size - consumed < JunkGenerator::seed_bytes) return fail("RVZ junk seed ends early");
            std::array<std::uint8_t, JunkGenerator::seed_bytes> seed;
            if (auto got = in.read(seed); !got) return got;
            consumed += seed.size();
            junk.seed_from_bytes(seed);
            junk.skip(static_cast<std::size_t>((data_position + produced) % junk_period));
            junk.generate(target);
        } else {
            if (packed_size - consumed < length) return fail("RVZ literal data ends early");
            if (auto got = in.read(target); !got) return got;
            consumed += length;
        }
        produced += length;
    }
    if (produced != out.size()) return fail("RVZ packed data is smaller than its group");
    return {};
}

}  // namespace palmshore::disc::wia
