/*
 * Writes archives and gzip streams into a std::string through libarchive's write API, with a
 * callback that appends each block to the string. build_archive sets the container and filter for
 * the format, writes one header per item and data only for non-empty files, then closes the
 * writer. The close pushes the compressed tail and the trailer into the string. Writers and
 * entries live in unique_ptrs with deleters, so a throwing check still frees them.
 */
#include "archive_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace palmshore::testing {

namespace {

// sink is the std::string given to archive_write_open. Reporting the full length as written tells
// libarchive that nothing is left to retry.
la_ssize_t append(archive*, void* sink, const void* data, std::size_t length) {
    static_cast<std::string*>(sink)->append(static_cast<const char*>(data), length);
    return static_cast<la_ssize_t>(length);
}

// ARCHIVE_OK and ARCHIVE_WARN pass. Only worse codes throw, with the writer's message, or "?" when
// it has none.
void check(archive* writer, int status, const char* what) {
    if (status < ARCHIVE_WARN) {
        const char* reason = archive_error_string(writer);
        throw std::runtime_error(std::string(what) + ": " + (reason ? reason : "?"));
    }
}

}  // namespace

// Freed on every path: a name the writer refuses throws, and the fuzz target builds many of those.
struct WriterFree {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

std::string build_archive(ArchiveFormat format, const std::vector<ArchiveItem>& items) {
    std::string bytes;
    std::unique_ptr<archive, WriterFree> owned_writer(archive_write_new());
    archive* writer = owned_writer.get();
    switch (format) {
        case ArchiveFormat::Zip:
            archive_write_set_format_zip(writer);
            break;
        case ArchiveFormat::ZipStored:
            archive_write_set_format_zip(writer);
            archive_write_set_options(writer, "zip:compression=store");
            break;
        case ArchiveFormat::TarGz:
            // pax_restricted writes plain ustar headers and adds pax extensions only for entries
            // that need them, such as long names.
            archive_write_set_format_pax_restricted(writer);
            archive_write_add_filter_gzip(writer);
            // Leaving out the gzip timestamp keeps the bytes identical for identical input.
            archive_write_set_options(writer, "gzip:!timestamp");
            break;
        case ArchiveFormat::TarBz2:
            archive_write_set_format_pax_restricted(writer);
            archive_write_add_filter_bzip2(writer);
            break;
    }
    // Otherwise libarchive pads the last block to its block size. A value of 1 ends the output at
    // the archive's last byte.
    archive_write_set_bytes_in_last_block(writer, 1);
    check(writer, archive_write_open(writer, &bytes, nullptr, &append, nullptr), "open");
    for (const ArchiveItem& item : items) {
        std::unique_ptr<archive_entry, EntryFree> owned_entry(archive_entry_new());
        archive_entry* entry = owned_entry.get();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_mtime(entry, 1700000000, 0);
        switch (item.type) {
            case ArchiveItem::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // Zero permissions fall back to 0644 for files and 0755 for folders. Any other
                // value is recorded as given, set-id bits included.
                archive_entry_set_perm(entry, item.permissions != 0 ? item.permissions : 0644);
                archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
                break;
            case ArchiveItem::Type::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                archive_entry_set_perm(entry, item.permissions != 0 ? item.permissions : 0755);
                break;
            case ArchiveItem::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_perm(entry, 0777);
                archive_entry_set_symlink(entry, item.link_target.c_str());
                break;
            // A hard link is written as a regular-file entry naming an earlier path, and no data
            // follows it.
            case ArchiveItem::Type::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_perm(entry, 0644);
                archive_entry_set_hardlink(entry, item.link_target.c_str());
                break;
        }
        check(writer, archive_write_header(writer, entry), "header");
        // Data is written only for non-empty files. The size set on the header already tells the
        // writer how many bytes follow.
        if (item.type == ArchiveItem::Type::File && !item.content.empty())
            archive_write_data(writer, item.content.data(), item.content.size());
    }
    // Closing flushes the filter and writes the trailer. The string is complete only after this
    // call.
    check(writer, archive_write_close(writer), "close");
    return bytes;
}

std::string gzip(const std::string& input) {
    std::string bytes;
    std::unique_ptr<archive, WriterFree> owned_writer(archive_write_new());
    archive* writer = owned_writer.get();
    // Raw format writes the single entry's data with no container, so the result is just the gzip
    // stream of the input.
    archive_write_set_format_raw(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    check(writer, archive_write_open(writer, &bytes, nullptr, &append, nullptr), "open");
    // The raw format still needs one header written before any data.
    std::unique_ptr<archive_entry, EntryFree> owned_entry(archive_entry_new());
    archive_entry_set_filetype(owned_entry.get(), AE_IFREG);
    check(writer, archive_write_header(writer, owned_entry.get()), "header");
    archive_write_data(writer, input.data(), input.size());
    check(writer, archive_write_close(writer), "close");
    return bytes;
}

// Deterministic per seed, keeping the low byte of each generator output.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

}  // namespace palmshore::testing
