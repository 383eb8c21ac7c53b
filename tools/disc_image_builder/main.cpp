// disc_image_builder: writes small, valid GameCube and Wii disc images for tests and benchmarks.
//
// Usage:
//   disc_image_builder KIND --out PATH [options]
//
// KIND:
//   wii        Wii disc image (.iso): header, partition table, one game partition with ticket
//              (title key encrypted with the retail or Korean common key), TMD, certificate
//              chain, H3 table and AES-encrypted clusters with the full hash tree. Fake-signed.
//   gamecube   GameCube disc image (.iso/.gcm).
//   nfs        Wii U vWii layout: PATH is the title folder; writes PATH/content/hif_000000.nfs
//              (and further parts every 250 MiB) and PATH/code/htk.bin.
//   tgc        TGC file wrapping a GameCube image.
//   lzma-wia   WIA file shaped as an attack: LZMA2 declaring a huge dictionary, one group as
//              large as the disc, the partition table pointing far into it (lzma_wia.h).
//
// Options:
//   --game-id ID              6 characters (default RTQP4K; a GameCube disc wants G...)
//   --title TEXT              disc title (default "Marooned Isle")
//   --revision N              disc version byte (default 0)
//   --disc-number N           disc number byte (default 0)
//   --files COUNT:MIN:MAX[:SEED]
//                             COUNT generated files with sizes spread from MIN to MAX in
//                             nested folders (sizes take K, M, G suffixes and 0x prefixes)
//   --file PATH:SIZE[:SEED]   one generated file (repeatable); combined with --files
//   --source-dir DIR          copy the files under DIR instead of generating them
//   --junk                    fill unused space with the junk of pressed discs (default zeros)
//   --align N                 file alignment (default 0x40)
//   --dol FILE                main.dol to store (default: a generated DOL)
//   --dol-seed N              seed of the generated DOL's bytes (default 1)
//   --dol-text-size N         size of the generated DOL's text section (default 0x4000)
//   --common-key 0|1          Wii: retail (0, default) or Korean (1) common key
//   --partition-offset N      Wii: game partition position (default 0x50000)
//   --full-size               pad to a whole disc (sparse where the padding is zeros)
//   --stale-free-clusters     clusters past the file data hold bytes their hashes do not cover
//   --nfs-key HEX             nfs: the 32-hex-digit htk.bin key (default derived from the id)
//   --dictionary-property N   lzma-wia: the LZMA2 property byte (default 40, a 4 GiB dictionary)
//   --chunk-size N            lzma-wia: the one group's size, the whole disc (default 1.5 GiB)
//   --nfs-unstored-tail N     nfs: leave the disc's last N blocks unstored although the
//                             partition declares them (as converted retail titles do)
//
// Generated file contents are deterministic (file_content.h), so two runs with the same options
// write the same bytes. Exit status: 0 done, 1 failed, 2 bad command line.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image_builder/gamecube_image.h"
#include "disc_image_builder/lzma_wia.h"
#include "disc_image_builder/nfs_image.h"
#include "disc_image_builder/tgc_image.h"
#include "disc_image_builder/wii_image.h"
#include "util/hex.h"
#include "util/path_text.h"

namespace {

using namespace palmshore;
using namespace palmshore::image_builder;

std::optional<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t multiplier = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K': case 'k': multiplier = 1ull << 10; break;
            case 'M': case 'm': multiplier = 1ull << 20; break;
            case 'G': case 'g': multiplier = 1ull << 30; break;
            default: break;
        }
        if (multiplier != 1) text.remove_suffix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > ~std::uint64_t{0} / multiplier) return std::nullopt;
    return value * multiplier;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::optional<AesKey> parse_key(std::string_view hex) {
    if (hex.size() != 32) return std::nullopt;
    AesKey key{};
    for (std::size_t i = 0; i < 16; ++i) {
        const auto [end, error] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, key[i], 16);
        if (error != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
    }
    return key;
}

int usage(std::string_view message) {
    fmt::print(stderr, "disc_image_builder: {}\nusage: disc_image_builder wii|gamecube|nfs|tgc|lzma-wia --out PATH [options]"
                       " (see the top of tools/disc_image_builder/main.cpp)\n", message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") return usage("choose a kind of image");
    const std::string_view kind = args[0];
    if (kind != "wii" && kind != "gamecube" && kind != "nfs" && kind != "tgc" && kind != "lzma-wia")
        return usage(fmt::format("unknown kind: {}", kind));

    ImagePlan spec;
    if (kind == "gamecube" || kind == "tgc") spec.game_id = "GPSP4K";
    std::filesystem::path out, source_dir;
    std::optional<AesKey> nfs_key;
    std::uint64_t nfs_unstored_tail = 0;
    LzmaWiaPlan lzma_wia;
    bool have_files = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view option = args[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto number = [&]() -> std::optional<std::uint64_t> {
            auto text = value();
            return text ? parse_number(*text) : std::nullopt;
        };
        if (option == "--junk") { spec.padding = Padding::Junk; continue; }
        if (option == "--full-size") { spec.full_size = true; continue; }
        if (option == "--stale-free-clusters") { spec.stale_free_clusters = true; continue; }
        if (option == "--out" || option == "--title" || option == "--game-id" || option == "--source-dir" ||
            option == "--dol" || option == "--nfs-key" || option == "--files" || option == "--file") {
            auto text = value();
            if (!text) return usage(fmt::format("{} needs a value", option));
            if (option == "--out") out = text_path(*text);
            else if (option == "--title") spec.title = std::string(*text);
            else if (option == "--game-id") spec.game_id = std::string(*text);
            else if (option == "--source-dir") source_dir = text_path(*text);
            else if (option == "--dol") spec.dol_file = text_path(*text);
            else if (option == "--nfs-key") {
                nfs_key = parse_key(*text);
                if (!nfs_key) return usage("--nfs-key needs 32 hexadecimal digits");
            } else if (option == "--files") {
                const auto parts = split(*text, ':');
                std::vector<std::uint64_t> numbers;
                for (auto part : parts) {
                    auto n = parse_number(part);
                    if (!n) return usage(fmt::format("bad --files value: {}", *text));
                    numbers.push_back(*n);
                }
                if (numbers.size() < 3 || numbers.size() > 4) return usage("--files wants COUNT:MIN:MAX[:SEED]");
                auto tree = generated_tree(numbers[0], numbers[1], numbers[2], numbers.size() == 4 ? numbers[3] : 1);
                spec.files.insert(spec.files.end(), tree.begin(), tree.end());
                have_files = true;
            } else {
                const auto parts = split(*text, ':');
                if (parts.size() < 2 || parts.size() > 3) return usage("--file wants PATH:SIZE[:SEED]");
                auto size = parse_number(parts[1]);
                auto seed = parts.size() == 3 ? parse_number(parts[2]) : std::optional<std::uint64_t>(spec.files.size() + 1);
                if (!size || !seed) return usage(fmt::format("bad --file value: {}", *text));
                spec.files.push_back({std::string(parts[0]), *size, *seed, {}});
                have_files = true;
            }
            continue;
        }
        if (option == "--revision" || option == "--disc-number" || option == "--align" || option == "--dol-seed" ||
            option == "--dol-text-size" || option == "--common-key" || option == "--partition-offset" ||
            option == "--nfs-unstored-tail" || option == "--dictionary-property" || option == "--chunk-size") {
            auto n = number();
            if (!n) return usage(fmt::format("{} needs a number", option));
            if (option == "--revision") spec.revision = static_cast<std::uint8_t>(*n);
            else if (option == "--disc-number") spec.disc_number = static_cast<std::uint8_t>(*n);
            else if (option == "--align") spec.file_alignment = static_cast<std::uint32_t>(*n);
            else if (option == "--dol-seed") spec.dol_seed = *n;
            else if (option == "--dol-text-size") spec.dol_text_size = static_cast<std::uint32_t>(*n);
            else if (option == "--common-key") spec.common_key_index = static_cast<std::uint8_t>(*n);
            else if (option == "--nfs-unstored-tail") nfs_unstored_tail = *n;
            else if (option == "--dictionary-property") lzma_wia.dictionary_property = static_cast<std::uint8_t>(*n);
            else if (option == "--chunk-size") lzma_wia.chunk_size = *n;
            else spec.partition_offset = *n;
            if ((option == "--revision" || option == "--disc-number") && *n > 255)
                return usage(fmt::format("{} is one byte", option));
            continue;
        }
        return usage(fmt::format("unknown option: {}", option));
    }
    if (out.empty()) return usage("--out is required");
    if (!source_dir.empty()) {
        if (have_files) return usage("--source-dir cannot be combined with --files/--file");
        auto tree = tree_from_folder(source_dir);
        if (!tree) {
            fmt::print(stderr, "error: {}\n", tree.error());
            return 1;
        }
        spec.files = std::move(*tree);
    }

    Status done;
    if (kind == "wii") {
        auto info = write_wii_image(spec, out);
        if (info)
            fmt::print("wrote {} ({} bytes), game partition at {:#x}, title key {}\n", path_text(out), info->image_size,
                       info->partition_offset, to_hex(info->title_key));
        else
            done = fail(info.error());
    } else if (kind == "gamecube") {
        auto size = write_gamecube_image(spec, out);
        if (size) fmt::print("wrote {} ({} bytes)\n", path_text(out), *size);
        else done = fail(size.error());
    } else if (kind == "nfs") {
        auto info = write_nfs(spec, out, nfs_key ? *nfs_key : default_nfs_key(spec), nfs_unstored_tail);
        if (info) {
            fmt::print("wrote {} part(s) in {}, {} LBA range(s), key {}\n", info->parts.size(),
                       path_text(out / "content"), info->ranges.size(), path_text(info->key_file));
        } else {
            done = fail(info.error());
        }
    } else if (kind == "lzma-wia") {
        lzma_wia.partition_offset = std::min(lzma_wia.partition_offset, lzma_wia.chunk_size / 4 * 3);
        done = write_lzma_wia(lzma_wia, out);
        if (done) fmt::print("wrote {} ({} bytes)\n", path_text(out), std::filesystem::file_size(out));
    } else {
        auto info = write_tgc(spec, out);
        if (info) fmt::print("wrote {} ({} bytes, GameCube image of {} bytes inside)\n", path_text(out), info->file_size, info->disc_size);
        else done = fail(info.error());
    }
    if (!done) {
        fmt::print(stderr, "error: {}\n", done.error());
        return 1;
    }
    return 0;
}
