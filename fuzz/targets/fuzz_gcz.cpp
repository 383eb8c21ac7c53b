// GczReader: open an arbitrary file as this container and read what a check reads.
#include <cstdint>

#include "disc/gcz_reader.h"
#include "fuzz_container.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto path = palmshore::fuzz::write_input(data, size, ".gcz");
    auto reader = palmshore::disc::GczReader::open(path);
    if (reader) palmshore::fuzz::exercise_reader(**reader);
    return 0;
}
