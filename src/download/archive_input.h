// An archive file opened for libarchive's reader through our own callbacks, so that the path is
// opened the way the rest of the launcher opens paths (wide names on Windows).
//
// Reads go through one 1 MiB window on the file. The ZIP reader seeks back to every entry's
// local header after reading the central directory; a seek that lands inside the window is
// served from it, so neither small entries nor the central directory cost a read each, and large
// entries come in 1 MiB pieces instead of the 8 KiB that once made unpacking slower than bsdtar.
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
