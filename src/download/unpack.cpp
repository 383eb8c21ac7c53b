#include "download/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "download/archive_input.h"
#include "download/entry_path.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// A pin file holds 64 characters; anything much longer is not a pin and is not read whole.
constexpr std::size_t pin_read_limit = 4096;

// The archive's type, from its first four bytes; its name says nothing.
Result<ArchiveKind> archive_kind(const Entry& entry, const fs::path& archive) {
    auto file = platform::InputFile::open(archive);
    if (!file) return fail(fmt::format("{}: {}", path_text(archive), file.error().message()));
    std::array<std::uint8_t, 4> magic{};
    auto got = file->read_at(0, magic);
    if (!got) return fail(fmt::format("{}: {}", path_text(archive), got.error().message()));
    if (*got != magic.size()) return fail(fmt::format("{}: unexpected end of file", path_text(archive)));
    if (magic[0] == 0x1F && magic[1] == 0x8B) return ArchiveKind::GzipTar;
    if (magic[0] == 'B' && magic[1] == 'Z' && magic[2] == 'h') return ArchiveKind::Bzip2Tar;
    if (magic[0] == 'P' && magic[1] == 'K' && magic[2] == 0x03 && magic[3] == 0x04) return ArchiveKind::Zip;
    return fail(fmt::format("{}: unknown archive format", entry.name));
}

const char* entry_name(archive_entry* item) {
    const char* name = archive_entry_pathname_utf8(item);
    if (name == nullptr) name = archive_entry_pathname(item);
    return name != nullptr ? name : "";
}

std::unexpected<std::string> refused_name(std::string_view name) {
    return fail(fmt::format("Cannot unpack: {} would be written outside the target folder", name));
}

// Names Windows cannot hold as themselves would write to a device or over another entry there.
bool windows_refuses(WindowsEntryNames& names, const fs::path& relative) {
    return entry_names_for_windows && !names.accept(relative);
}

// What the archive has used of its limits so far.
class Budget {
public:
    explicit Budget(const UnpackLimits& limits) : limits_(limits) {}

    Status take_entry() {
        if (++entries_ > limits_.max_entries)
            return fail(fmt::format("Cannot unpack: the archive holds more than {} entries", limits_.max_entries));
        return {};
    }
    // Before `bytes` more are written (or, with a size the entry declares, before any of them).
    Status take_bytes(std::uint64_t bytes) {
        if (bytes > limits_.max_total_bytes - bytes_)
            return fail(fmt::format("Cannot unpack: the archive's files add up to more than {} bytes",
                                    limits_.max_total_bytes));
        bytes_ += bytes;
        return {};
    }
    // A declared size is checked up front, then given back: the data written counts as it comes.
    Status check_declared(archive_entry* item) const {
        if (!archive_entry_size_is_set(item) || archive_entry_size(item) < 0) return {};
        if (static_cast<std::uint64_t>(archive_entry_size(item)) > limits_.max_total_bytes - bytes_)
            return fail(fmt::format("Cannot unpack: the archive's files add up to more than {} bytes",
                                    limits_.max_total_bytes));
        return {};
    }

private:
    const UnpackLimits& limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

struct DiskWriter {
    archive* disk = archive_write_disk_new();
    ~DiskWriter() {
        if (disk != nullptr) archive_write_free(disk);
    }
};

Status unpack_tar(archive* reader, const fs::path& given_staging, const CancelFlag& cancel, Budget& budget) {
    // The writer refuses any path with "..", so the home's own path must not carry one
    // (a home given as "../games" is taken lexically).
    auto resolved = platform::resolved_path(given_staging);
    const fs::path staging = resolved ? *resolved : given_staging;
    DiskWriter writer;
    if (writer.disk == nullptr) return fail("Cannot unpack: out of memory");
    // Entry names are checked before they get here; these flags keep the writer from following a
    // link or a ".." whatever slips past. Absolute names are refused by that check, because the
    // names handed to the writer are absolute by construction (the staging folder in front).
    archive_write_disk_set_options(writer.disk, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                    ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    WindowsEntryNames windows_names(platform::file_name_key);
    while (true) {
        if (is_cancelled(cancel)) return fail(cancelled_message);
        archive_entry* item = nullptr;
        int read = archive_read_next_header(reader, &item);
        if (read == ARCHIVE_EOF) break;
        if (read < ARCHIVE_WARN) {
            if (is_cancelled(cancel)) return fail(cancelled_message);
            return fail(fmt::format("Bad tar archive: {}", reader_error(reader)));
        }
        if (auto counted = budget.take_entry(); !counted) return counted;
        // Links are never made: a link can point anywhere, and later entries would write through it.
        auto type = archive_entry_filetype(item);
        if (archive_entry_hardlink(item) != nullptr || type == AE_IFLNK) continue;
        if (type != AE_IFREG && type != AE_IFDIR) continue;  // devices, pipes and sockets
        std::string name = entry_name(item);
        auto relative = safe_relative_path(name);
        if (!relative) {
            if (name.find_first_not_of("./") == std::string::npos) continue;  // the archive's own "./"
            return refused_name(name);
        }
        if (windows_refuses(windows_names, *relative)) return refused_name(name);
        if (type == AE_IFREG) {
            if (auto fits = budget.check_declared(item); !fits) return fits;
        }
        archive_entry_update_pathname_utf8(item, path_text(staging / *relative).c_str());
        if (archive_write_header(writer.disk, item) < ARCHIVE_WARN)
            return fail(fmt::format("Cannot unpack: {}", reader_error(writer.disk)));
        if (type == AE_IFREG) {
            while (true) {
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                int got = archive_read_data_block(reader, &block, &size, &offset);
                if (got == ARCHIVE_EOF) break;
                if (got < ARCHIVE_WARN) return fail(fmt::format("Cannot unpack: {}", reader_error(reader)));
                if (auto fits = budget.take_bytes(size); !fits) return fits;
                if (archive_write_data_block(writer.disk, block, size, offset) < ARCHIVE_WARN)
                    return fail(fmt::format("Cannot unpack: {}", reader_error(writer.disk)));
            }
        }
        if (archive_write_finish_entry(writer.disk) < ARCHIVE_WARN)
            return fail(fmt::format("Cannot unpack: {}", reader_error(writer.disk)));
    }
    if (archive_write_close(writer.disk) < ARCHIVE_WARN)
        return fail(fmt::format("Cannot unpack: {}", reader_error(writer.disk)));
    return {};
}

// The permission bits a ZIP entry records, or rw for everyone (less the umask) when it records
// none: archives made on Windows carry no Unix mode.
std::uint32_t zip_permissions(archive_entry* item) {
    std::uint32_t bits = static_cast<std::uint32_t>(archive_entry_perm(item)) & 0777;
    return bits != 0 ? bits : 0666;
}

Status unpack_zip_file(archive* reader, archive_entry* item, const fs::path& output, Budget& budget) {
    auto file = platform::OutputFile::create_with_permissions(output, zip_permissions(item));
    if (!file) return fail(cannot("write", output, file.error()));
    std::uint64_t written = 0;
    while (true) {
        // The reader's own buffer is handed over as it is, without a copy. It checks each file's
        // CRC-32 as the last bytes are read and reports a mismatch as a mere warning.
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int got = archive_read_data_block(reader, &block, &size, &offset);
        if (got == ARCHIVE_EOF) break;
        if (got != ARCHIVE_OK) return fail(cannot("write", output, reader_error(reader)));
        if (offset < 0 || static_cast<std::uint64_t>(offset) != written)
            return fail(cannot("write", output, "the archive's data is out of order"));
        if (auto fits = budget.take_bytes(size); !fits) return fits;
        if (auto error = file->write_all(std::span(static_cast<const char*>(block), size)))
            return fail(cannot("write", output, error));
        written += size;
    }
    if (auto error = file->close()) return fail(cannot("write", output, error));
    return {};
}

Status unpack_zip(archive* reader, const fs::path& staging, const CancelFlag& cancel, Budget& budget) {
    WindowsEntryNames windows_names(platform::file_name_key);
    while (true) {
        if (is_cancelled(cancel)) return fail(cancelled_message);
        archive_entry* item = nullptr;
        int read = archive_read_next_header(reader, &item);
        if (read == ARCHIVE_EOF) break;
        if (read < ARCHIVE_WARN) return fail(fmt::format("Bad zip archive: {}", reader_error(reader)));
        if (auto counted = budget.take_entry(); !counted) return counted;
        if (archive_entry_filetype(item) == AE_IFLNK) continue;
        std::string name = entry_name(item);
        // An unsafe name is refused as a tar's is: an archive that holds one is not what was
        // pinned, and skipping the entry would leave a folder that looks whole.
        auto relative = safe_relative_path(name);
        if (!relative) {
            if (name.find_first_not_of("./") == std::string::npos) continue;  // the archive's own "./"
            return refused_name(name);
        }
        if (windows_refuses(windows_names, *relative)) return refused_name(name);
        fs::path output = staging / *relative;
        if (name.ends_with('/') || name.ends_with('\\') || archive_entry_filetype(item) == AE_IFDIR) {
            if (auto error = platform::create_folders(output)) return fail(cannot("create", output, error));
            continue;
        }
        if (auto error = platform::create_folders(output.parent_path()))
            return fail(cannot("create", output.parent_path(), error));
        if (auto fits = budget.check_declared(item); !fits) return fits;
        if (auto written = unpack_zip_file(reader, item, output, budget); !written) return written;
    }
    return {};
}

// The folder whose content becomes the target: with `strip`, the archive's single top folder.
Result<fs::path> content_root(const Entry& entry, const fs::path& staging) {
    if (!entry.strip) return staging;
    auto listing = platform::list_folder(staging);
    if (!listing) return fail(cannot("list", staging, listing.error()));
    // A link is never taken for the top folder: its content could be anywhere.
    if (listing->size() == 1 && listing->front().kind == platform::EntryKind::folder)
        return staging / listing->front().name;
    return staging;
}

Status write_pin(const fs::path& root, const std::string& pin) {
    auto file = platform::OutputFile::create(root / pin_file_name);
    if (!file) return fail(file.error().message());
    if (auto error = file->write_all(std::span<const char>(pin.data(), pin.size()))) return fail(error.message());
    if (auto error = file->close()) return fail(error.message());
    return {};
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool is_up_to_date(const fs::path& target, std::string_view pin) {
    auto text = platform::read_whole_file(target / pin_file_name, pin_read_limit);
    return text && trimmed(*text) == pin;
}

Status unpack_pinned(const Entry& entry, const fs::path& archive, const fs::path& target, const CancelFlag& cancel,
                     const UnpackLimits& limits) {
    const fs::path staging = path_with_suffix(target, ".staging");
    if (auto error = remove_path(staging)) return fail(cannot("clear", staging, error));
    if (auto error = platform::create_folders(staging)) return fail(cannot("create", staging, error));

    auto kind = archive_kind(entry, archive);
    if (!kind) return fail(kind.error());
    auto opened = open_archive_reader(archive, *kind);
    if (!opened) return fail(opened.error());
    Budget budget(limits);
    Status unpacked = *kind == ArchiveKind::Zip ? unpack_zip((*opened)->reader, staging, cancel, budget)
                                                : unpack_tar((*opened)->reader, staging, cancel, budget);
    opened->reset();
    if (!unpacked) return unpacked;

    auto root = content_root(entry, staging);
    if (!root) return fail(root.error());
    if (auto pinned = write_pin(*root, entry.sha256); !pinned) return pinned;
    if (auto placed = replace_path(target, *root); !placed) return placed;
    (void)remove_path(staging);
    return {};
}

}  // namespace palmshore
