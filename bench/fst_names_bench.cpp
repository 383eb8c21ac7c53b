// Decoding of file-table names: how long reading every name of a large table takes, for plain
// ASCII names and for Shift-JIS ones (each decoded through the system's code page 932).
//   fst_names_bench [names, default 200000]
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/fst.h"

namespace {

using Clock = std::chrono::steady_clock;

void put_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A flat table of `count` file nodes, every name made of `name` and its index.
std::vector<std::uint8_t> table(std::uint32_t count, const std::string& name) {
    std::vector<std::uint8_t> fst(12 * (std::size_t{count} + 1)), names;
    fst[0] = 1;
    put_be32(fst, 8, count + 1);
    for (std::uint32_t i = 1; i <= count; ++i) {
        put_be32(fst, 12 * i, static_cast<std::uint32_t>(names.size()));
        const std::string text = name + std::to_string(i) + ".bin";
        names.insert(names.end(), text.begin(), text.end());
        names.push_back(0);
    }
    fst.insert(fst.end(), names.begin(), names.end());
    return fst;
}

bool measure(const char* what, std::uint32_t count, const std::string& name) {
    const auto bytes = table(count, name);
    auto fst = palmshore::disc::Fst::parse(bytes);
    if (!fst) return fmt::print(stderr, "{}: the table does not parse: {}\n", what, fst.error()), false;
    const auto start = Clock::now();
    std::size_t total = 0, failed = 0;
    for (std::uint32_t i = 1; i < fst->node_count(); ++i) {
        auto decoded = fst->name(i);
        if (decoded) total += decoded->size();
        else ++failed;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print("{:<10} {} names in {:.3f} s: {:.0f} ns per name ({} bytes of text, {} refused)\n", what, count,
               seconds, seconds * 1e9 / count, total, failed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t count = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 200000;
    const bool ascii = measure("ASCII", count, "stage_model_");
    const bool shift_jis = measure("Shift-JIS", count, "\x83\x5C\x83\x65\x83\x58\x83\x67_");  // "ソテスト_"
    return ascii && shift_jis ? 0 : 1;
}
