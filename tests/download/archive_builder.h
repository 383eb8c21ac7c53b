// Real archives for the unpacking and fetch tests, built in memory with libarchive, with whatever
// names and link entries a test needs (including the hostile ones a real tool would refuse).
#pragma once

#include <string>
#include <vector>

namespace palmshore::testing {

struct ArchiveItem {
    enum class Type { File, Folder, Symlink, Hardlink };
    std::string name;
    std::string content;      // files only
    Type type = Type::File;
    std::string link_target;  // links only
    unsigned permissions = 0;  // mode bits to record (set-id bits too); 0: 0644 for files, 0755 for folders
};

enum class ArchiveFormat { Zip, ZipStored, TarGz, TarBz2 };

// The archive's bytes. Every entry carries the same fixed time, so equal input gives equal output.
std::string build_archive(ArchiveFormat format, const std::vector<ArchiveItem>& items);

// `bytes` in a gzip stream, as they are: for hand-made tar streams.
std::string gzip(const std::string& bytes);

// Bytes that do not compress, the same for the same seed.
std::string noise(std::size_t size, unsigned seed);

}  // namespace palmshore::testing
