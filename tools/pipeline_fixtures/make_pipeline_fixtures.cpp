// Writes what the pipeline tests build from, all pointing at the tests' HTTP server on
// 127.0.0.1:PORT:
//
//   OUT/serve/toolchain/*            the 16 pinned archives: llvm-mingw, cmake and ninja with
//                                    wrapper scripts that start this machine's programs, and the
//                                    13 library sources, each a tiny CMake project
//   OUT/serve/mirror-{a,b}/...       freetype's two mirrors
//   OUT/serve/releases/download/vVERSION/palmshore-native-source-vVERSION.zip
//                                    the source package (SOURCE_PACKAGE, zipped)
//   OUT/toolchain.toml               the manifest that pins them, compiled into the tests' launcher
//   OUT/disc/RTQP4K.iso              a Wii disc image of the known game id
//   OUT/pin_values.cmake             the digests the tests' launcher compiles in
//   OUT/main_dol.sha256              the disc's main.dol digest
//
// Usage: make_pipeline_fixtures OUT PORT VERSION SOURCE_PACKAGE CMAKE NINJA CC CXX
// where CMAKE, NINJA, CC and CXX are this machine's programs that the wrappers start.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "disc_image_builder/filesystem_image.h"
#include "disc_image_builder/wii_image.h"
#include "download/archive_builder.h"
#include "tool_wrappers.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace fs = std::filesystem;
using namespace palmshore;
using testing::ArchiveFormat;
using testing::ArchiveItem;

namespace {

// One archive pinned in toolchain.toml. `kind` is written as is. `sized` adds a size line, and
// `strip` adds "strip = true".
struct Pinned {
    std::string name;
    const char* kind;
    std::string file;  // under serve/toolchain
    ArchiveFormat format;
    std::vector<ArchiveItem> items;
    bool sized;
    bool strip;
    std::vector<std::string> mirrors;  // folders under serve holding a copy
};

// Gives the hex SHA-256 of the whole byte string. It is used for the pins in toolchain.toml and
// pin_values.cmake.
std::string digest_of(const std::string& bytes) {
    Sha256 hash;
    hash.update(std::span<const char>(bytes.data(), bytes.size()));
    return hash.finish_hex();
}

void write(const fs::path& file, const std::string& bytes) {
    std::error_code error;
    // Parent folders are created first. Any failure here or in the write throws
    // std::runtime_error, which main turns into exit code 1.
    fs::create_directories(file.parent_path(), error);
    if (error) throw std::runtime_error(cannot("create", file.parent_path(), error));
    if (auto written = write_file_atomic(file, bytes); !written) throw std::runtime_error(written.error());
}

ArchiveItem executable(std::string name, std::string content) {
    ArchiveItem item{std::move(name), std::move(content)};
    // 0755 gives the owner read, write and execute rights, and everyone else read and execute.
    item.permissions = 0755;
    return item;
}

// A library source as the game's project takes it through FetchContent: a CMake project with one
// static library whose function names the library.
std::vector<ArchiveItem> library_source(const std::string& name) {
    std::string identifier = name;
    // Dashes become underscores so the name works in C and CMake identifiers, e.g. abseil-cpp
    // gives palmshore_library_abseil_cpp.
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    // Everything sits under one top folder, so a strip = true entry unpacks straight into its
    // target.
    const std::string top = name + "-fixture/";
    return {
        {top, "", ArchiveItem::Type::Folder},
        {top + "CMakeLists.txt",
         fmt::format("# Stands in for the {0} library sources.\ncmake_minimum_required(VERSION 3.25)\n"
                     "project(fixture_{1} C)\nadd_library(palmshore_library_{1} STATIC library.c)\n",
                     name, identifier)},
        {top + "library.c", fmt::format("const char* palmshore_library_{}(void) {{ return \"{}\"; }}\n", identifier, name)},
    };
}

std::vector<Pinned> pinned_entries(const std::string& cmake, const std::string& ninja, const std::string& cc,
                                   const std::string& cxx) {
    const std::string bin = "llvm-mingw-fixture/bin/";
    // The llvm-mingw and cmake archives each wrap their files in one top folder and are stripped.
    // Ninja's single file sits at the archive root, so that entry neither strips nor gets a size
    // line.
    std::vector<Pinned> entries{
        {"llvm-mingw", "tool", "llvm-mingw.tar.gz", ArchiveFormat::TarGz,
         {{"llvm-mingw-fixture/", "", ArchiveItem::Type::Folder},
          executable(bin + "x86_64-w64-mingw32-clang.exe", fixtures::compiler_script("x86_64-w64-mingw32-clang.exe", cc)),
          executable(bin + "x86_64-w64-mingw32-clang++.exe",
                     fixtures::compiler_script("x86_64-w64-mingw32-clang++.exe", cxx)),
          executable(bin + "x86_64-w64-mingw32-windres.exe",
                     fixtures::resource_compiler_script("x86_64-w64-mingw32-windres.exe"))},
         true, true, {}},
        {"cmake", "tool", "cmake.tar.gz", ArchiveFormat::TarGz,
         {{"cmake-fixture/", "", ArchiveItem::Type::Folder},
          executable("cmake-fixture/bin/cmake.exe", fixtures::forwarding_script("CMake's cmake.exe", cmake))},
         false, true, {}},
        {"ninja", "tool", "ninja.tar.gz", ArchiveFormat::TarGz,
         {executable("ninja.exe", fixtures::forwarding_script("Ninja's ninja.exe", ninja))}, false, false, {}},
    };
    // The 13 library sources, each pinned as a dependency with a size and strip = true.
    for (const char* name : {"SDL", "abseil-cpp", "dawn_prebuilt", "fmt", "freetype", "imgui", "libusb", "png", "sqlite3",
                             "tracy", "xxhash", "zlib", "zstd"}) {
        const std::string library = name;
        // libusb is packed as tar.bz2 and sqlite3 as zip; the rest use tar.gz. The file ending
        // follows the format.
        ArchiveFormat format = library == "libusb"    ? ArchiveFormat::TarBz2
                               : library == "sqlite3" ? ArchiveFormat::Zip
                                                      : ArchiveFormat::TarGz;
        const char* ending = format == ArchiveFormat::TarBz2 ? ".tar.bz2" : format == ArchiveFormat::Zip ? ".zip" : ".tar.gz";
        std::vector<std::string> mirrors;
        // Only freetype gets mirror copies.
        if (library == "freetype") mirrors = {"mirror-a", "mirror-b"};
        entries.push_back({library, "dependency", library + ending, format, library_source(library), true, true, mirrors});
    }
    return entries;
}

// Every folder and file under `root`, in name order, with "/" between the components.
std::vector<ArchiveItem> tree_items(const fs::path& root) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<ArchiveItem> items;
    for (const fs::path& path : paths) {
        const std::string name = fs::relative(path, root).generic_string();
        if (fs::is_directory(path)) {
            items.push_back({name + "/", "", ArchiveItem::Type::Folder});
        } else {
            std::ifstream in(path, std::ios::binary);
            items.push_back({name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
    }
    return items;
}

}  // namespace

int main(int argc, char** argv) {
    // Eight arguments plus the program name.
    if (argc != 9) {
        std::cerr << "usage: make_pipeline_fixtures OUT PORT VERSION SOURCE_PACKAGE CMAKE NINJA CC CXX\n";
        return 2;
    }
    const fs::path out = argv[1];
    // The port is inserted as given; it is not checked.
    const std::string base = fmt::format("http://127.0.0.1:{}", argv[2]);
    const std::string version = argv[3];
    try {
        const fs::path serve = out / "serve";
        // The serve tree is removed first, so archives from an earlier run are not served. Files
        // directly under OUT are simply overwritten.
        fs::remove_all(serve);

        std::string toml =
            "# The pipeline tests' toolchain, served by the tests' own HTTP server.\n"
            "#\n"
            "# kind = \"tool\"        unpacked into toolchain/<name>\n"
            "# kind = \"dependency\"  unpacked into toolchain/deps/<name>\n"
            "# strip = true         the single top-level folder's content becomes the target\n";
        for (const Pinned& entry : pinned_entries(argv[5], argv[6], argv[7], argv[8])) {
            // Each archive is built once, and the same bytes go to the main location and every
            // mirror. That way one size and one sha256 hold for all of them.
            const std::string bytes = testing::build_archive(entry.format, entry.items);
            write(serve / "toolchain" / entry.file, bytes);
            toml += fmt::format("\n[[file]]\nname = \"{}\"\nkind = \"{}\"\nurl = \"{}/toolchain/{}\"\n", entry.name,
                                entry.kind, base, entry.file);
            if (!entry.mirrors.empty()) {
                toml += "mirrors = [\n";
                for (const std::string& mirror : entry.mirrors) {
                    write(serve / mirror / entry.file, bytes);
                    toml += fmt::format("    \"{}/{}/{}\",\n", base, mirror, entry.file);
                }
                toml += "]\n";
            }
            // The size line is written only for sized entries; sha256 is written for every entry.
            if (entry.sized) toml += fmt::format("size = {}\n", bytes.size());
            toml += fmt::format("sha256 = \"{}\"\n", digest_of(bytes));
            if (entry.strip) toml += "strip = true\n";
        }
        write(out / "toolchain.toml", toml);

        // The source package is a zip of the whole SOURCE_PACKAGE tree in name order. Its digest
        // and size go into pin_values.cmake.
        const std::string package = testing::build_archive(ArchiveFormat::Zip, tree_items(argv[4]));
        write(serve / "releases" / "download" / ("v" + version) / ("palmshore-native-source-v" + version + ".zip"),
              package);

        image_builder::ImagePlan plan;  // the known game id, the default tree and a generated main.dol
        auto content = image_builder::FilesystemImage::build(plan, image_builder::Console::Wii);
        if (!content) throw std::runtime_error(content.error());
        fs::create_directories(out / "disc");
        // The ISO is named after the plan's game id, inside OUT/disc created just above.
        if (auto image = image_builder::write_wii_image(plan, out / "disc" / (plan.game_id + ".iso")); !image)
            throw std::runtime_error(image.error());
        // The digest comes from the built filesystem's main.dol. It is written alone to
        // main_dol.sha256 and also as the known DOL pin.
        const std::string dol_sha256 = sha256_hex(content->main_dol());
        write(out / "main_dol.sha256", dol_sha256);

        write(out / "pin_values.cmake",
              fmt::format("set(PALMSHORE_KNOWN_DOL_SHA256 \"{}\")\nset(PALMSHORE_SOURCE_SHA256 \"{}\")\n"
                          "set(PALMSHORE_SOURCE_SIZE \"{}\")\n",
                          dol_sha256, digest_of(package), package.size()));
    } catch (const std::exception& failure) {
        std::cerr << "make_pipeline_fixtures: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
