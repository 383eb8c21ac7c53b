// The GameCube-style content of a disc: boot.bin, bi2.bin, apploader, main.dol, the FST and the
// files. On GameCube this is the whole disc; on Wii it is the user data of the game partition,
// where the header's DOL/FST fields and the FST's file offsets are stored divided by 4.
//
// The system files are held in memory (a few KiB); file bytes are produced or read from their
// source only when read() asks for them, so images of any size stream through a small buffer.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

#include "image_plan.h"
#include "junk_generator.h"
#include "util/result.h"

namespace palmshore::image_builder {

enum class Console { GameCube, Wii };

class FilesystemImage {
public:
    [[nodiscard]] static Result<FilesystemImage> build(const ImagePlan& spec, Console console);

    // End of the last file, rounded up to 0x8000.
    std::uint64_t size() const { return size_; }

    // Bytes at `offset`; space between and after the parts is padding (zeros or junk).
    [[nodiscard]] Status read(std::uint64_t offset, std::span<std::uint8_t> out);

    const std::vector<std::uint8_t>& boot_bin() const { return boot_; }
    const std::vector<std::uint8_t>& bi2_bin() const { return bi2_; }
    const std::vector<std::uint8_t>& apploader() const { return apploader_; }
    const std::vector<std::uint8_t>& main_dol() const { return dol_; }
    const std::vector<std::uint8_t>& fst_bin() const { return fst_; }
    std::uint64_t dol_offset() const { return dol_offset_; }
    std::uint64_t fst_offset() const { return fst_offset_; }
    // Where each file of spec.files starts, in the same order (unshifted byte offsets).
    const std::vector<std::uint64_t>& file_offsets() const { return file_offsets_; }
    const ImagePlan& spec() const { return spec_; }

private:
    struct Part {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        const std::uint8_t* bytes = nullptr;  // system file (heap buffer, survives moves), or
        std::size_t file = 0;                               // index into spec_.files
    };

    FilesystemImage(const ImagePlan& spec) : spec_(spec), junk_(spec.game_id, spec.disc_number) {}
    Status read_part(const Part& part, std::uint64_t offset, std::span<std::uint8_t> out);

    ImagePlan spec_;
    JunkGenerator junk_;
    std::vector<std::uint8_t> boot_, bi2_, apploader_, dol_, fst_;
    std::uint64_t dol_offset_ = 0, fst_offset_ = 0, size_ = 0;
    std::vector<std::uint64_t> file_offsets_;
    std::vector<Part> parts_;  // sorted by offset, not overlapping
    std::ifstream source_;
    std::size_t source_index_ = static_cast<std::size_t>(-1);
};

// The 0x440-byte disc header of `spec` (DOL/FST fields zero); used for the outer Wii header too.
std::vector<std::uint8_t> disc_header(const ImagePlan& spec, Console console);

}  // namespace palmshore::image_builder
