#include "disc/disc_image.h"

#include <array>
#include <vector>

#include "disc/ciso_reader.h"
#include "disc/gcz_reader.h"
#include "disc/iso_reader.h"
#include "disc/nfs_reader.h"
#include "disc/tgc_reader.h"
#include "disc/wbfs_reader.h"
#include "disc/wia_reader.h"
#include "util/file_ops.h"
#include "platform/input_file.h"

namespace palmshore::disc {
namespace {

using Opener = Result<std::unique_ptr<DiscReader>> (*)(const std::filesystem::path& path);

struct Format {
    bool (*probe)(std::span<const std::uint8_t> head);
    Opener open;
};

// Containers with a magic at offset 0 first, in any order (their magics differ); the plain
// image last, since it is recognised by magic words at 0x18/0x1C that any container's first
// bytes could happen to contain.
constexpr std::array formats{
    Format{CisoReader::probe, CisoReader::open},
    Format{GczReader::probe, GczReader::open},
    Format{WbfsReader::probe, WbfsReader::open},
    Format{WiaReader::probe, WiaReader::open},
    Format{NfsReader::probe, static_cast<Opener>(NfsReader::open)},
    Format{TgcReader::probe, TgcReader::open},
    Format{IsoReader::probe, IsoReader::open},
};

}  // namespace

Result<std::unique_ptr<DiscReader>> open_disc_image(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return fail(cannot("open", path, file.error()));
    std::vector<std::uint8_t> head(probe_size);
    auto got = file->read_at(0, head);
    if (!got) return fail(cannot("read", path, got.error()));
    head.resize(*got);
    for (const Format& format : formats)
        if (format.probe(head)) return format.open(path);
    return fail("not a GameCube or Wii disc image (unknown format)");
}

}  // namespace palmshore::disc
