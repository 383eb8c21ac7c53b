/*
 * Feeds libarchive from an InputFile through read, skip and seek callbacks that share one Source:
 * a logical position and a 1 MiB window of the file. Seek and skip only move the position; read
 * then serves the window from there, or first refills it at the position. open_archive_reader
 * wires the callbacks to the Source before opening, and the ArchiveReader owning both frees the
 * reader before the Source.
 */
#include "download/archive_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "platform/input_file.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {
constexpr std::size_t window_size = 1 << 20;
}  // namespace

struct ArchiveReader::Source {
    platform::InputFile file;
    std::uint64_t size = 0;
    std::uint64_t position = 0;      // where the reader stands in the file
    std::uint64_t window_start = 0;  // file offset of window[0]
    std::size_t window_used = 0;     // bytes of the window that hold file data
    std::vector<std::uint8_t> window = std::vector<std::uint8_t>(window_size);

    explicit Source(platform::InputFile opened, std::uint64_t length) : file(std::move(opened)), size(length) {}

    // Hands out the window from `position` on, refilling it when the position lies outside.
    static la_ssize_t read(archive* reader, void* self, const void** block) {
        auto* source = static_cast<Source*>(self);
        // With window_start 0x100000 and 0x100000 bytes used, position 0x180000 is served without
        // a file read, while 0x200000 refills the window from 0x200000.
        if (source->position < source->window_start ||
            source->position >= source->window_start + source->window_used) {
            source->window_start = source->position;
            source->window_used = 0;
            auto got = source->file.read_at(source->position, source->window);
            if (!got) {
                // A zero error code is replaced by EIO, so libarchive always gets a nonzero errno.
                archive_set_error(reader, got.error().value() != 0 ? got.error().value() : EIO, "%s",
                                  got.error().message().c_str());
                return -1;
            }
            source->window_used = *got;
        }
        std::size_t inside = static_cast<std::size_t>(source->position - source->window_start);
        // All that is left of the window goes out at once and position moves to its end, so the
        // next call without a seek refills; a refill that got no bytes gives count 0.
        std::size_t count = source->window_used - inside;
        *block = source->window.data() + inside;
        source->position += count;
        return static_cast<la_ssize_t>(count);
    }

    static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
        auto* source = static_cast<Source*>(self);
        // Any whence other than SEEK_SET or SEEK_CUR counts from the file size.
        la_int64_t base = whence == SEEK_SET ? 0
                          : whence == SEEK_CUR ? static_cast<la_int64_t>(source->position)
                                               : static_cast<la_int64_t>(source->size);
        la_int64_t target = base + offset;
        if (target < 0) return ARCHIVE_FATAL;
        source->position = static_cast<std::uint64_t>(target);
        return target;
    }

    static la_int64_t skip(archive*, void* self, la_int64_t request) {
        auto* source = static_cast<Source*>(self);
        // Reports how far it really moved: clamped to the bytes left, and 0 for a non-positive
        // request or a position at or past the end.
        if (request <= 0 || source->position >= source->size) return 0;
        auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), source->size - source->position);
        source->position += count;
        return static_cast<la_int64_t>(count);
    }
};

// The reader is freed in the body, before the members are destroyed, so the Source its callbacks
// use is still alive.
ArchiveReader::~ArchiveReader() {
    if (reader != nullptr) archive_read_free(reader);
}

std::string reader_error(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown error";
}

Result<std::unique_ptr<ArchiveReader>> open_archive_reader(const fs::path& file, ArchiveKind kind) {
    auto opened_file = platform::InputFile::open(file);
    if (!opened_file) return fail(fmt::format("{}: {}", path_text(file), opened_file.error().message()));
    auto size = opened_file->size();
    if (!size) return fail(fmt::format("{}: {}", path_text(file), size.error().message()));
    auto opened = std::make_unique<ArchiveReader>();
    opened->source = std::make_unique<ArchiveReader::Source>(std::move(*opened_file), *size);

    opened->reader = archive_read_new();
    if (opened->reader == nullptr) return fail("Cannot unpack: out of memory");
    archive* reader = opened->reader;
    std::string bad_archive;
    switch (kind) {
        case ArchiveKind::GzipTar:
            archive_read_support_filter_gzip(reader);
            archive_read_support_format_tar(reader);
            bad_archive = "Bad tar archive: ";
            break;
        case ArchiveKind::Bzip2Tar:
            archive_read_support_filter_bzip2(reader);
            archive_read_support_format_tar(reader);
            bad_archive = "Bad tar archive: ";
            break;
        case ArchiveKind::Zip:
            // The seekable reader works from the central directory, which alone says which
            // entries are symbolic links.
            archive_read_support_format_zip_seekable(reader);
            bad_archive = "Bad zip archive: ";
            break;
    }
    // The callbacks get the Source pointer as their data; it stays valid because the ArchiveReader
    // owns the Source on the heap.
    archive_read_set_read_callback(reader, &ArchiveReader::Source::read);
    archive_read_set_skip_callback(reader, &ArchiveReader::Source::skip);
    archive_read_set_seek_callback(reader, &ArchiveReader::Source::seek);
    archive_read_set_callback_data(reader, opened->source.get());
    // On this or any earlier failure, destroying `opened` frees the reader.
    if (archive_read_open1(reader) != ARCHIVE_OK) return fail(bad_archive + reader_error(reader));
    return opened;
}

}  // namespace palmshore
