// A fuzz target run once over each seed named on its command line, as a plain program of the
// main build: a seed that makes the target abort, trap or crash (or, in a sanitizer build, makes
// the sanitizer report) fails the test without a fuzzing run and without clang.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "no seeds given\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read the seed %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s (%zu bytes)\n", argv[i], seed.size());
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }
    return 0;
}
