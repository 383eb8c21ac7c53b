// Container readers open files by path, so each fuzz input is written to a file first: one per
// process, in memory-backed /dev/shm when it exists.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace palmshore::fuzz {

inline std::filesystem::path input_file(const char* suffix) {
    std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    return folder / ("palmshore-fuzz-" + std::to_string(getpid()) + suffix);
}

inline std::filesystem::path write_input(const std::uint8_t* data, std::size_t size, const char* suffix) {
    std::filesystem::path path = input_file(suffix);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return path;
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

}  // namespace palmshore::fuzz
