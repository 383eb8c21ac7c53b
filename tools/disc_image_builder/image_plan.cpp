/*
 * Builds the file lists an ImagePlan can carry and checks a plan before it is written.
 * default_tree gives a fixed small tree, generated_tree derives each file's size, folder and seed
 * from its index, and tree_from_folder lists real files. validate stops at the first header field
 * or path that a disc cannot hold. None of the tree builders read or make content: generated
 * entries carry only a seed, and folder entries only a source path.
 */
#include "image_plan.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "util/path_text.h"

namespace palmshore::image_builder {

// The sizes 0x12345, 0x20001 and 0x333 are odd, so they are not multiples of any alignment above
// 1. maps/readme.txt has size 0, and the seeds run 1 to 8.
std::vector<FileSpec> default_tree() {
    return {
        {"opening.bnr", 0x1960, 1, {}},
        {"maps/beach/tide.bin", 0x12345, 2, {}},
        {"maps/beach/sand.tex", 0x9000, 3, {}},
        {"maps/cave/echo.bin", 0x7C00, 4, {}},
        {"maps/readme.txt", 0, 5, {}},
        {"sound/waves.brstm", 0x20001, 6, {}},
        {"text/en/menu.msg", 0x333, 7, {}},
        {"text/es/menu.msg", 0x345, 8, {}},
    };
}

std::vector<FileSpec> generated_tree(std::uint64_t count, std::uint64_t min_size, std::uint64_t max_size,
                                     std::uint64_t seed) {
    std::vector<FileSpec> files;
    // Reversed bounds are accepted, so 5:100:10 builds the same tree as 5:10:100.
    if (max_size < min_size) std::swap(min_size, max_size);
    const std::uint64_t spread = max_size - min_size;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Sizes step linearly and the last file is exactly max. For example, count 5 with min 10
        // and max 100 gives 10, 32, 55, 77, 100 after integer division. A single file takes
        // max_size, and count 0 returns an empty list.
        const std::uint64_t size = count == 1 ? max_size : min_size + spread * i / (count - 1);
        // Folders nest as a/b/c by the file index so every level holds files and folders.
        std::string path = fmt::format("area{}", i % 4);
        if (i % 3 != 0) path += fmt::format("/zone{}", i % 5);
        if (i % 7 == 3) path += fmt::format("/part{}", i % 2);
        path += fmt::format("/file{:05}.bin", i);
        // The seed is seed*1000003 plus the index, so files of one tree get distinct seeds and the
        // same arguments give the same tree.
        files.push_back({std::move(path), size, seed * 1000003 + i, {}});
    }
    return files;
}

Result<std::vector<FileSpec>> tree_from_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<FileSpec> files;
    // An error when opening, on any increment, or on a file size aborts the whole scan with a
    // message. Entries that are not regular files are skipped.
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    if (error) return fail(fmt::format("Cannot read {}: {}", path_text(folder), error.message()));
    for (; it != end; it.increment(error)) {
        if (error) return fail(fmt::format("Cannot read {}: {}", path_text(folder), error.message()));
        if (!it->is_regular_file(error)) continue;
        const auto size = it->file_size(error);
        if (error) return fail(fmt::format("Cannot read {}: {}", path_text(it->path()), error.message()));
        // The path is stored relative to the folder with '/' separators, the form FileSpec
        // expects. source keeps the full path that the bytes are copied from.
        files.push_back({path_text(it->path().lexically_relative(folder).generic_string()), size, 0, it->path()});
    }
    // Sorting by path makes the result independent of the order in which the directory iterator
    // returns entries.
    std::ranges::sort(files, {}, &FileSpec::path);
    return files;
}

// The Wii-only fields (common key index and partition offset) are checked for every kind of image.
// Their defaults pass.
Status validate(const ImagePlan& spec) {
    if (spec.game_id.size() != 6 ||
        !std::ranges::all_of(spec.game_id, [](char c) { return c > 0x20 && c < 0x7F; }))
        return fail(fmt::format("game id must be 6 printable ASCII characters: {}", spec.game_id));
    if (spec.title.size() > 0x40) return fail("title must be at most 64 bytes");
    // x & (x-1) clears the lowest set bit, so it is zero only for powers of two. 0x40 passes and
    // 0x30 fails.
    if (spec.file_alignment < 4 || (spec.file_alignment & (spec.file_alignment - 1)) != 0)
        return fail("file alignment must be a power of two of at least 4");
    if (spec.common_key_index > 1) return fail("common key index must be 0 or 1");
    // For example, 0x50000 and 0x58000 pass, while 0x54000 and 0x48000 fail.
    if (spec.partition_offset < 0x50000 || spec.partition_offset % 0x8000 != 0)
        return fail("partition offset must be a multiple of 0x8000 from 0x50000 on");
    if (spec.dol_text_size < 0x100 || spec.dol_text_size > 0x1000000)
        return fail("DOL text size must be between 0x100 and 16 MiB");
    for (const auto& file : spec.files) {
        if (file.path.empty() || file.path.front() == '/' || file.path.back() == '/' ||
            file.path.find("//") != std::string::npos)
            return fail(fmt::format("bad file path in the tree: \"{}\"", file.path));
        // File sizes must fit in 32 bits.
        if (file.size > 0xFFFFFFFFu) return fail(fmt::format("file too large for a disc: {}", file.path));
    }
    return {};
}

}  // namespace palmshore::image_builder
