// Builds the archives that the fetch tests serve and the toolchain.toml that the tests' launcher
// compiles in, pinning those archives by size and SHA-256 at http://127.0.0.1:<port>/.
//   make_fetch_fixtures <output folder> <port>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "archive_builder.h"
#include "util/sha256.h"

using namespace palmshore::testing;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    const char* name;
    const char* kind;
    const char* file;
    ArchiveFormat format;
    std::vector<ArchiveItem> items;
    bool sized;
    bool strip;
    std::vector<std::string> mirrors;  // paths
};

std::string digest_of(const std::string& bytes) {
    palmshore::Sha256 hash;
    hash.update(std::span<const char>(bytes.data(), bytes.size()));
    return hash.finish_hex();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_fetch_fixtures OUTPUT PORT\n";
        return 2;
    }
    const fs::path output = argv[1];
    const std::string base = fmt::format("http://127.0.0.1:{}", argv[2]);
    const Fixture fixtures[] = {
        {"alpha", "tool", "alpha.zip", ArchiveFormat::Zip,
         {{"alpha-1.0/", "", ArchiveItem::Type::Folder}, {"alpha-1.0/bin/tool.txt", "alpha tool\n"},
          {"alpha-1.0/README", "alpha\n"}},
         true, true, {}},
        {"beta", "dependency", "beta.tar.gz", ArchiveFormat::TarGz,
         {{"beta-src/include/beta.h", "#define BETA 1\n"}, {"beta-src/beta.c", "int beta;\n"}}, false, false, {}},
        {"gamma", "dependency", "gamma.tar.bz2", ArchiveFormat::TarBz2,
         {{"gamma-2/", "", ArchiveItem::Type::Folder}, {"gamma-2/gamma.txt", "gamma\n"}},
         true, true, {"/mirror-a/gamma.tar.bz2", "/mirror-b/gamma.tar.bz2"}},
        {"delta", "tool", "delta.zip", ArchiveFormat::ZipStored,
         {{"delta.bin", noise(4 << 20, 11)}}, true, false, {}},
        // Hostile, though pinned: a name that climbs out of the target and a link that points out.
        {"epsilon", "dependency", "epsilon.tar.gz", ArchiveFormat::TarGz,
         {{"epsilon/ok.txt", "ok\n"}, {"epsilon/out", "", ArchiveItem::Type::Symlink, "../../../.."},
          {"../../evil.txt", "evil\n"}},
         true, true, {}},
        // Names Windows cannot hold as themselves: a device name with an extension, a trailing dot
        // (the file would lose it), two names that differ only in case (the second would overwrite
        // the first). Harmless on Linux; the Windows unpacker refuses them.
        {"zeta", "dependency", "zeta.zip", ArchiveFormat::Zip,
         {{"zeta/ok.txt", "ok\n"}, {"zeta/src/aux.c", "int aux;\n"}}, true, true, {}},
        {"eta", "dependency", "eta.tar.gz", ArchiveFormat::TarGz,
         {{"eta/ok.txt", "ok\n"}, {"eta/name.", "dot\n"}}, true, true, {}},
        {"theta", "dependency", "theta.tar.gz", ArchiveFormat::TarGz,
         {{"theta/Main.cpp", "int main();\n"}, {"theta/main.cpp", "int main() {}\n"}}, true, true, {}},
    };

    fs::create_directories(output);
    std::string toml =
        "# Archives for the fetch tests, served by the tests' own HTTP server.\n"
        "#\n"
        "# kind = \"tool\"        unpacked into toolchain/<name>\n"
        "# kind = \"dependency\"  unpacked into toolchain/deps/<name>\n"
        "# strip = true         the single top-level folder's content becomes the target\n";
    for (const Fixture& fixture : fixtures) {
        std::string bytes = build_archive(fixture.format, fixture.items);
        std::ofstream(output / fixture.file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        toml += fmt::format("\n[[file]]\nname = \"{}\"\nkind = \"{}\"\nurl = \"{}/{}\"\n", fixture.name, fixture.kind,
                            base, fixture.file);
        if (!fixture.mirrors.empty()) {
            toml += "mirrors = [\n";
            for (const std::string& mirror : fixture.mirrors) toml += fmt::format("    \"{}{}\",\n", base, mirror);
            toml += "]\n";
        }
        if (fixture.sized) toml += fmt::format("size = {}\n", bytes.size());
        toml += fmt::format("sha256 = \"{}\"\n", digest_of(bytes));
        if (fixture.strip) toml += "strip = true\n";
    }
    std::ofstream(output / "toolchain.toml", std::ios::binary) << toml;
    return 0;
}
