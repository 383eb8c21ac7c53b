// TgcReader: open an arbitrary file as a TGC and read the remapped disc: the patched header
// fields, the patched FST and, for small inputs, every byte.
#include <cstdint>
#include <vector>

#include "disc/tgc_reader.h"
#include "fuzz_container.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace palmshore::disc;
    (void)TgcReader::probe(std::span<const std::uint8_t>(data, size));
    auto path = palmshore::fuzz::write_input(data, size, ".tgc");
    auto reader = TgcReader::open(path);
    if (!reader) return 0;
    DiscReader& disc = **reader;
    std::vector<std::uint8_t> piece(0x1001);
    for (std::uint64_t at = 0; at < disc.disc_size() && at < 0x100000; at += piece.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), disc.disc_size() - at));
        (void)disc.read(at, std::span(piece).first(n));
    }
    (void)disc.read(disc.disc_size(), std::span(piece).first(1));  // past the end: an error
    palmshore::fuzz::exercise_reader(disc);
    return 0;
}
