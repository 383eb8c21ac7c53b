#include "download/archive_input.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {
constexpr std::size_t read_buffer_size = 8 * 1024;
}  // namespace

struct ArchiveReader::Source {
    std::ifstream file;
    char buffer[read_buffer_size];

    static la_ssize_t read(archive* reader, void* self, const void** block) {
        auto* source = static_cast<Source*>(self);
        source->file.read(source->buffer, sizeof source->buffer);
        if (source->file.bad()) {
            archive_set_error(reader, errno != 0 ? errno : EIO, "%s",
                              std::error_code(errno, std::generic_category()).message().c_str());
            return -1;
        }
        *block = source->buffer;
        return static_cast<la_ssize_t>(source->file.gcount());
    }

    static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
        auto* source = static_cast<Source*>(self);
        source->file.clear();
        std::ios::seekdir from = whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end;
        source->file.seekg(offset, from);
        if (!source->file) return ARCHIVE_FATAL;
        return static_cast<la_int64_t>(source->file.tellg());
    }

    static la_int64_t skip(archive* reader, void* self, la_int64_t request) {
        auto* source = static_cast<Source*>(self);
        auto before = source->file.tellg();
        if (before < 0 || seek(reader, self, request, SEEK_CUR) < 0) return 0;
        return static_cast<la_int64_t>(source->file.tellg() - before);
    }
};

ArchiveReader::~ArchiveReader() {
    if (reader != nullptr) archive_read_free(reader);
}

std::string reader_error(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown error";
}

Result<std::unique_ptr<ArchiveReader>> open_archive_reader(const fs::path& file, ArchiveKind kind) {
    auto opened = std::make_unique<ArchiveReader>();
    opened->source = std::make_unique<ArchiveReader::Source>();
    errno = 0;
    opened->source->file.open(file, std::ios::binary);
    if (!opened->source->file)
        return fail(fmt::format("{}: {}", path_text(file), std::error_code(errno, std::generic_category()).message()));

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
    archive_read_set_read_callback(reader, &ArchiveReader::Source::read);
    archive_read_set_skip_callback(reader, &ArchiveReader::Source::skip);
    archive_read_set_seek_callback(reader, &ArchiveReader::Source::seek);
    archive_read_set_callback_data(reader, opened->source.get());
    if (archive_read_open1(reader) != ARCHIVE_OK) return fail(bad_archive + reader_error(reader));
    return opened;
}

}  // namespace palmshore
