/*
 * Builds and caches the disc images that the disc tests read, all inside one temporary folder that
 * lasts for the process. known_spec gives the shared file set. Each named image varies its id,
 * title, revision, main.dol or platform, and build writes it once with the image builder.
 * in_container converts an image with wit or dolphin-tool, cached per image and kind. build_fst
 * and write_flat_image lay out a small unhashed, unencrypted Wii image by hand for tests that
 * patch raw bytes, and tree_digest hashes every file under a folder for comparing trees.
 */
#include "disc_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "disc_image_builder/gamecube_image.h"
#include "disc_image_builder/wii_image.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore::testing {
namespace {

namespace fs = std::filesystem;
using image_builder::ImagePlan;

image_builder::FileSpec file(std::string path, std::uint64_t size, std::uint64_t seed) {
    return image_builder::FileSpec{std::move(path), size, seed, {}};
}

ImagePlan known_spec() {
    ImagePlan spec;
    spec.dol_file = PALMSHORE_DISC_FIXTURES "/known_main.dol";
    // Nested folders and a zero-length file exercise the FST walk. The sizes sum to 3221175 bytes,
    // which the tests expect as data_bytes.
    spec.files = {
        file("readme.txt", 100, 1),        file("empty.bin", 0, 2),
        file("maps/beach/tide.bin", 70000, 3), file("maps/beach/deep/shell.bin", 1234, 4),
        file("maps/cove.bin", 3 * 1024 * 1024 + 17, 5), file("zz_last.bin", 4096, 6),
    };
    return spec;
}

// The cache is keyed by name only: later calls return the first path without rebuilding, whatever
// spec they pass. std::map keeps its nodes in place, so the returned reference stays valid after
// later insertions.
const fs::path& build(std::string_view name, const ImagePlan& spec, bool wii) {
    static std::map<std::string, fs::path, std::less<>> built;
    if (auto found = built.find(name); found != built.end()) return found->second;
    fs::path out = image_folder() / std::string(name);
    if (wii) {
        auto written = image_builder::write_wii_image(spec, out);
        if (!written) ADD_FAILURE() << written.error();
    } else {
        auto written = image_builder::write_gamecube_image(spec, out);
        if (!written) ADD_FAILURE() << written.error();
    }
    return built.emplace(std::string(name), out).first->second;
}

void put_be32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    // Writes big-endian into bytes that must already exist; for example, 0x00010203 becomes 00 01
    // 02 03.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

const fs::path& image_folder() {
    // Function-local static: the folder is created on the first call and shared by every image
    // until the process ends.
    static TempDir folder;
    return folder.path();
}

const fs::path& known_wii_iso() { return build("known.iso", known_spec(), true); }

const fs::path& other_wii_iso() {
    ImagePlan spec = known_spec();
    spec.game_id = "RZZE01";
    spec.title = "Other Game";
    spec.revision = 2;
    return build("other.iso", spec, true);
}

// Same id and files as known.iso, but without the fixture main.dol, so known_digest does not match
// it.
const fs::path& modified_wii_iso() {
    ImagePlan spec = known_spec();
    spec.dol_file.clear();
    return build("modified.iso", spec, true);
}

const fs::path& gamecube_iso() {
    ImagePlan spec = known_spec();
    spec.game_id = "GPSP4K";
    spec.title = "Cube Game";
    spec.dol_file.clear();
    return build("gamecube.iso", spec, false);
}

std::string wit_program() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    // Tries each PATH entry in order; for example, "/a:/b" tries /a/wit, then /b/wit. The <= bound
    // lets the entry after the last colon be tried, and start = size + 1 then ends the loop.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        fs::path candidate = fs::path(folders.substr(start, end - start)) / "wit";
        if (fs::exists(candidate)) return path_text(candidate);
        start = end + 1;
    }
    return "/usr/bin/wit";
}

void run_tool(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramOptions options;
    options.timeout = std::chrono::seconds(300);
    ProgramRun run = run_program(program, arguments, options);
    // In a void helper, ASSERT only returns from this function; the failure is still recorded, but
    // the caller carries on.
    ASSERT_EQ(run.status, 0) << program << " failed:\n" << run.out << run.err;
}

// Cached by image path and kind joined with "|". The "dolphin-" prefix is 8 characters, and the
// rest names dolphin-tool's format and extension, so known.iso as dolphin-rvz becomes
// known.dolphin.rvz. Other kinds go through wit copy, giving for example known.wbfs.
fs::path in_container(const fs::path& iso, std::string_view kind) {
    static std::map<std::string, fs::path> made;
    std::string key = path_text(iso) + "|" + std::string(kind);
    if (auto found = made.find(key); found != made.end()) return found->second;
    fs::path out = iso;
    if (kind.starts_with("dolphin-")) {
        std::string format(kind.substr(8));
        out.replace_extension(".dolphin." + format);
        std::vector<std::string> arguments{"convert", "-i", path_text(iso), "-o", path_text(out), "-f", format};
        if (format == "gcz") arguments.insert(arguments.end(), {"-b", "32768"});
        if (format == "wia") arguments.insert(arguments.end(), {"-c", "lzma2", "-l", "1", "-b", "2097152"});
        if (format == "rvz") arguments.insert(arguments.end(), {"-c", "zstd", "-l", "5", "-b", "131072"});
        run_tool("/usr/games/dolphin-tool", arguments);
    } else {
        out.replace_extension("." + std::string(kind));
        run_tool(wit_program(), {"copy", "-q", "--overwrite", path_text(iso), path_text(out), "--" + std::string(kind)});
    }
    made.emplace(key, out);
    return out;
}

// Builds a table of 12-byte entries with the root first. The root's first byte is 1 and its third
// word holds the entry count. Each name offset is written before fst[at] = kind overwrites its top
// byte, so offsets must fit in 24 bits. File data starts at 0x10000, each file rounded up to 4
// bytes, and offsets are stored divided by 4.
std::vector<std::uint8_t> build_fst(const std::vector<FlatEntry>& entries) {
    std::vector<std::uint8_t> names;
    std::vector<std::uint8_t> fst(12 * (entries.size() + 1));
    fst[0] = 1;
    put_be32(fst, 8, static_cast<std::uint32_t>(entries.size() + 1));
    std::uint64_t data = 0x10000;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t at = 12 * (i + 1);
        put_be32(fst, at, static_cast<std::uint32_t>(names.size()));
        fst[at] = entries[i].kind;
        names.insert(names.end(), entries[i].name.begin(), entries[i].name.end());
        names.push_back(0);
        if (entries[i].kind == 1) {
            put_be32(fst, at + 4, 0);
        } else {
            put_be32(fst, at + 4, static_cast<std::uint32_t>(data >> 2));
            data += (entries[i].length + 3) / 4 * 4;
        }
        put_be32(fst, at + 8, entries[i].length);
    }
    fst.insert(fst.end(), names.begin(), names.end());
    fst.resize((fst.size() + 3) / 4 * 4);
    return fst;
}

std::uint8_t flat_file_byte(std::uint32_t node, std::uint64_t position) {
    // The position/251 term keeps each file's pattern from repeating every 256 bytes, and the node
    // term makes different files differ.
    return static_cast<std::uint8_t>(node * 31 + position * 7 + position / 251);
}

void write_flat_image(const fs::path& path, const std::vector<FlatEntry>& entries, std::vector<std::uint8_t> fst) {
    // An empty fst means one is built from entries; passing one lets a test supply its own table.
    if (fst.empty()) fst = build_fst(entries);
    constexpr std::uint64_t partition = 0x50000, data_offset = 0x20000;
    constexpr std::uint32_t dol_at = 0x3000, fst_at = 0x4000;

    // Partition user data: boot.bin, bi2.bin, apploader, main.dol, FST, then the files.
    std::uint64_t data_end = 0x10000;
    for (const FlatEntry& entry : entries)
        if (entry.kind != 1) data_end += (entry.length + 3) / 4 * 4;
    data_end = std::max<std::uint64_t>(data_end, fst_at + fst.size());
    std::vector<std::uint8_t> data((data_end + 0x7FFF) / 0x8000 * 0x8000);
    const char id[] = "RTQP4K";
    std::copy(id, id + 6, data.begin());
    put_be32(data, 0x18, 0x5D1C9EA3);
    put_be32(data, 0x420, dol_at >> 2);
    put_be32(data, 0x424, fst_at >> 2);
    put_be32(data, 0x428, static_cast<std::uint32_t>(fst.size() >> 2));
    put_be32(data, 0x2440 + 0x14, 0x40);  // apploader code size
    put_be32(data, dol_at, 0x100);        // one text section of 0x40 bytes after the header
    put_be32(data, dol_at + 0x90, 0x40);
    std::copy(fst.begin(), fst.end(), data.begin() + fst_at);
    std::uint64_t at = 0x10000;
    // Node numbers start at 1 because the root is node 0. Files are placed in the same order and
    // with the same rounding as build_fst, so their bytes land at the offsets the FST records.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == 1) continue;
        for (std::uint64_t k = 0; k < entries[i].length; ++k)
            data[at + k] = flat_file_byte(static_cast<std::uint32_t>(i + 1), k);
        at += (entries[i].length + 3) / 4 * 4;
    }

    std::vector<std::uint8_t> image(partition + data_offset + data.size());
    // The image is zero-filled, so the 9-byte title gets its terminating zero for free. Rows that
    // patch 0x20 overwrite it.
    std::copy(data.begin(), data.begin() + 0x62, image.begin());  // same id and magic outside
    std::string title = "Flat Test";
    std::copy(title.begin(), title.end(), image.begin() + 0x20);
    image[0x60] = 1;  // no hashes
    image[0x61] = 1;  // no encryption
    // One partition table entry: the table sits at 0x40020 and the partition at 0x50000, both
    // stored divided by 4. 0x2B8 and 0x2BC give the partition data's offset and size, also divided
    // by 4.
    put_be32(image, 0x40000, 1);
    put_be32(image, 0x40004, 0x40020 >> 2);
    put_be32(image, 0x40020, static_cast<std::uint32_t>(partition >> 2));
    put_be32(image, 0x40024, 0);
    put_be32(image, partition + 0x2B8, static_cast<std::uint32_t>(data_offset >> 2));
    put_be32(image, partition + 0x2BC, static_cast<std::uint32_t>(data.size() >> 2));
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(partition + data_offset));

    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

std::vector<std::pair<std::string, std::string>> tree_digest(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Sha256 sha;
        sha.update(std::span<const char>(bytes.data(), bytes.size()));
        files.emplace_back(path_text(fs::relative(entry.path(), folder).generic_string()), sha.finish_hex());
    }
    // Sorting by the relative path (with '/' separators) makes the result independent of directory
    // iteration order.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace palmshore::testing
