// Usage: atomic_writer_child TARGET FIRST_VERSION
// Rewrites one file with write_file_atomic as fast as it can, until it is killed.
// Every version is a header line "version N" followed by 512 KiB of one letter, so a reader can
// tell a whole version from a torn one.
#include <cstdio>
#include <string>

#include "util/file_ops.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    for (unsigned long version = std::stoul(argv[2]);; ++version) {
        std::string text = "version " + std::to_string(version) + "\n";
        text.append(512 * 1024, static_cast<char>('A' + version % 26));
        if (auto written = palmshore::write_file_atomic(argv[1], text); !written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
    }
}
