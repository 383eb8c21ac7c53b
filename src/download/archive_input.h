// An archive file opened for libarchive's reader through our own callbacks, so that the path is
// opened the way the rest of the launcher opens paths (wide names on Windows) and read through a
// fixed 8 KiB buffer. The ZIP reader also seeks, to read the central directory first.
#pragma once

#include <archive.h>

#include <filesystem>
#include <memory>
#include <string>

#include "util/result.h"

namespace palmshore {

// A libarchive reader, freed with its source.
struct ArchiveReader {
    struct Source;
    ~ArchiveReader();
    archive* reader = nullptr;
    std::unique_ptr<Source> source;
};

enum class ArchiveKind { GzipTar, Bzip2Tar, Zip };

// Opens `file` as `kind`. Failure to open the file: "<path>: <reason>"; failure of the reader
// to take it: the reader's message prefixed with `bad_archive` ("Bad tar archive: " or
// "Bad zip archive: ").
[[nodiscard]] Result<std::unique_ptr<ArchiveReader>> open_archive_reader(const std::filesystem::path& file,
                                                                         ArchiveKind kind);

// The reader's own description of its last failure.
std::string reader_error(archive* reader);

}  // namespace palmshore
