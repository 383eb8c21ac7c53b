/*
 * Extracts a disc's game partition into a folder: "sys" gets the system files, "files" mirrors the
 * FST tree, and any signature blocks go at the top level. extract_game_data opens the image and
 * checks the whole FST and every name before writing anything. It then walks the nodes in order,
 * creating folders and writing each file from pieces that a ReadAhead produces on a cloned reader.
 * Hash verdicts gathered per file are checked once all data is written, and damaged files are
 * reported through notes and one error message.
 */
#include "disc/extract.h"

#include <algorithm>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "disc/file_stream.h"
#include "disc/fst.h"
#include "disc/game_partition.h"
#include "disc/read_ahead.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore::disc {
namespace {

namespace fs = std::filesystem;

Status create_folder(const fs::path& folder) {
    // A returned error fails the step with a "Cannot create" message.
    if (auto error = platform::create_folders(folder)) return fail(cannot("create", folder, error));
    return {};
}

Status write_whole_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    auto file = platform::OutputFile::create(path);
    if (!file) return fail(cannot("write", path, file.error()));
    std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto error = file->write_all(chars)) return fail(cannot("write", path, error));
    // A failed close counts as a failed write, so a file counts as written only once close
    // succeeds.
    if (auto error = file->close()) return fail(cannot("write", path, error));
    return {};
}

Status write_system_files(const PartitionFiles& files, const fs::path& dir) {
    const fs::path sys = dir / "sys";
    struct Output {
        fs::path path;
        const Bytes* bytes;
    };
    std::vector<Output> outputs{
        {sys / "boot.bin", &files.boot}, {sys / "bi2.bin", &files.bi2},   {sys / "apploader.img", &files.apploader},
        {sys / "fst.bin", &files.fst},   {sys / "main.dol", &files.main_dol},
    };
    const std::pair<const char*, const std::optional<Bytes>*> signatures[] = {
        {"ticket.bin", &files.ticket}, {"tmd.bin", &files.tmd}, {"cert.bin", &files.cert}, {"h3.bin", &files.h3}};
    // The four optional blocks are written only when the partition has them, and they go beside
    // "sys" rather than into it.
    for (const auto& [name, block] : signatures)
        if (block->has_value()) outputs.push_back({dir / name, &**block});
    for (const Output& output : outputs)
        if (auto written = write_whole_file(output.path, *output.bytes); !written) return written;
    return {};
}

// One file node: its data from the worker, written piece by piece.
Status extract_file(const fs::path& path, const std::string& name, std::uint64_t length, ReadAhead* pieces,
                    const std::string& reader_error, std::uint64_t& written, std::uint64_t total,
                    const ProgressSink& progress, const CancelFlag& cancel,
                    std::vector<std::shared_ptr<HashVerdict>>& verdicts) {
    auto file = platform::OutputFile::create(path);
    if (!file) return fail(cannot("write", path, file.error()));
    std::uint64_t left = length;
    while (left > 0) {
        if (pieces == nullptr) return fail(fmt::format("Cannot read {} from the disc: {}", name, reader_error));
        auto piece = pieces->next();
        if (!piece) return fail(fmt::format("Cannot read {} from the disc: {}", name, piece.error()));
        // A verdict is added only when it differs from the last one recorded, so consecutive
        // pieces that share a check store it once.
        if (verdicts.empty() || verdicts.back() != pieces->verdict()) verdicts.push_back(pieces->verdict());
        std::span<const char> chars(reinterpret_cast<const char*>(piece->data()), piece->size());
        if (auto error = file->write_all(chars)) return fail(cannot("write", path, error));
        left -= piece->size();
        written += piece->size();
        // Progress counts bytes across all files against the FST total, so it measures the whole
        // extraction rather than a single file.
        if (progress) progress(written, total);
        // Cancellation is checked after every piece, so a large file can be stopped partway
        // through.
        if (is_cancelled(cancel)) return fail(cancelled_message);
    }
    if (auto error = file->close()) return fail(cannot("write", path, error));
    return {};
}

// Every node's name, decoded and checked, before anything is written: a refused name found
// after gigabytes of files would cost the user all that time. Index 0, the root, has none.
Result<std::vector<std::string>> checked_names(const Fst& fst) {
    // The list has node_count slots so that names[i] belongs to node i; slot 0 stays empty.
    std::vector<std::string> names(fst.node_count());
    for (std::uint32_t i = 1; i < fst.node_count(); ++i) {
        auto name = fst.name(i);
        if (!name) return fail("Bad file name in the disc's file table: " + name.error());
        if (is_unsafe_name(*name)) return fail("Refusing unsafe file name in the disc's file table: " + *name);
        names[i] = std::move(*name);
    }
    return names;
}

// The names go to the log one by one; the message names the first.
Status damaged_files(const std::vector<std::string>& damaged, const NoteSink& notes) {
    // An empty list means success.
    if (damaged.empty()) return {};
    for (const std::string& name : damaged)
        if (notes) notes(fmt::format("Does not match the disc's own checksums: {}", name));
    // For example, damaged names a, b and c give "a and 2 more files do not match the disc's own
    // checksums."
    if (damaged.size() == 1)
        return fail(fmt::format("{}{} does not match the disc's own checksums.", damaged_disc_message, damaged[0]));
    const std::size_t more = damaged.size() - 1;
    return fail(fmt::format("{}{} and {} more file{} do not match the disc's own checksums.", damaged_disc_message,
                            damaged[0], more, more == 1 ? "" : "s"));
}

}  // namespace

bool is_unsafe_name(std::string_view name) {
    // Names that are dot entries or contain either separator are refused without asking the path
    // library.
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return true;
    // A name that the system reads as more than one plain component would escape the folder:
    // on Windows "C:game.dol" carries a drive.
    fs::path path = text_path(name);
    // "C:game.dol" has a root name on Windows and is refused, as is any name that splits into
    // several components.
    return path.has_root_path() || std::distance(path.begin(), path.end()) > 1;
}

Status extract_game_data(const fs::path& image, const fs::path& dir, const ProgressSink& progress,
                         const CancelFlag& cancel, const NoteSink& notes, HashCheck check, unsigned hash_threads) {
    auto opened = open_image(image);
    if (!opened) return fail(opened.error());
    auto game = open_game_partition(*opened, check == HashCheck::on, hash_threads);
    if (!game) return fail(game.error());
    // The list starts with the damaged names reported while the partition was opened; names of
    // damaged extracted files are appended later.
    std::vector<std::string> damaged = game->files.damaged;

    // The table is checked whole first, so that a disc that cannot be extracted leaves nothing.
    auto fst = Fst::parse(game->files.fst);
    if (!fst) return fail("The disc's file table is invalid: " + fst.error());
    auto names = checked_names(*fst);
    if (!names) return fail(names.error());
    // total is the denominator passed to every progress call.
    const std::uint64_t total = fst->data_bytes();
    // When checking was asked for but the partition cannot check hashes, a note says so and
    // extraction continues.
    if (check == HashCheck::on && !game->partition.checks_hashes() && notes) notes(unchecked_disc_note);

    const fs::path files_dir = dir / "files";
    if (auto created = create_folder(dir / "sys"); !created) return created;
    if (auto created = create_folder(files_dir); !created) return created;
    if (auto written = write_system_files(game->files, dir); !written) return written;

    // The worker reads from its own reader; without one, every file with data fails to read.
    std::optional<ReadAhead> pieces;
    std::string reader_error;
    // A failure here does not stop the extraction yet; its text becomes the error of the first
    // file that has data to read.
    if (auto clone = opened->reader->clone(); !clone) {
        reader_error = clone.error();
    } else if (auto view = game->partition.with_reader(**clone); !view) {
        reader_error = view.error();
    } else {
        pieces.emplace(std::move(*clone), std::move(*view), *fst);
    }

    struct Folder {
        std::uint32_t end;
        fs::path path;
    };
    // The folders that enclose the current node: `end` is the node index just past a folder's
    // contents. For example, a directory at index 3 with length 7 holds nodes 4 to 6 and is popped
    // at node 7.
    std::vector<Folder> stack;
    struct CheckedFile {
        fs::path path;
        std::vector<std::shared_ptr<HashVerdict>> verdicts;
    };
    std::vector<CheckedFile> checked;
    std::uint64_t written = 0;
    for (std::uint32_t i = 1; i < fst->node_count(); ++i) {
        while (!stack.empty() && stack.back().end <= i) stack.pop_back();
        FstNode node = fst->node(i);
        const std::string& name = (*names)[i];
        // The parent is the innermost open folder, or "files" at the top level.
        fs::path path = (stack.empty() ? files_dir : stack.back().path) / text_path(name);

        if (node.is_directory()) {
            if (auto created = create_folder(path); !created) return created;
            stack.push_back(Folder{node.length, std::move(path)});
            continue;
        }
        if (is_cancelled(cancel)) return fail(cancelled_message);
        // The stream is opened only to check the node against the partition before its file is
        // created; the bytes come from the worker.
        if (auto stream = FileStream::open(game->partition, node); !stream)
            return fail(fmt::format("Cannot read {} from the disc: {}", name, stream.error()));
        std::vector<std::shared_ptr<HashVerdict>> verdicts;
        if (auto done = extract_file(path, name, node.length, pieces ? &*pieces : nullptr, reader_error, written,
                                     total, progress, cancel, verdicts);
            !done)
            return done;
        // Only files whose pieces carried verdicts are kept for the final check.
        if (!verdicts.empty()) checked.push_back(CheckedFile{path, std::move(verdicts)});
    }
    // The checks ran beside the writing; their verdicts are read in the files' order.
    for (CheckedFile& file : checked) {
        // A file counts as damaged when any one of its verdicts says so.
        if (std::none_of(file.verdicts.begin(), file.verdicts.end(), [](auto& v) { return v->damaged(); })) continue;
        // Named the same way on every system, as the disc's own tree names it.
        std::string relative = path_text(file.path.lexically_relative(dir));
        // For example, files\a\b.bin becomes files/a/b.bin.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        damaged.push_back(std::move(relative));
    }
    // Damaged names from opening the partition come first, then damaged files in extraction order.
    return damaged_files(damaged, notes);
}

}  // namespace palmshore::disc
