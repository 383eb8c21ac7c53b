// Identifies a disc image and decides whether the launcher can build from it.
//
// check_disc() opens the image, reads its header (format, game id, title, revision) and, for a
// Wii disc, hashes the game partition's main.dol and counts the files of its FST; the verdict
// compares the id and digest with the table of known discs. A bad verdict is not an error: the
// caller decides (the command prints the report and fails, the build stops with verdict_text).
//
// Errors: "Cannot read the disc image: {}", "Cannot open the game partition: {}", "Cannot read
// the game partition: {}", "The disc's file table is invalid: {}". No partial report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "texts/message.h"
#include "util/result.h"

namespace palmshore::disc {

struct KnownDisc {
    std::string_view game_id;
    std::string_view title;
    std::string_view region;
    std::string_view main_dol_sha256;  // 64 lower-case hex characters; empty matches nothing
    // The key of the region's words in the text tables; without one the region shows as written.
    std::string_view region_key = {};
};

enum class DiscVerdict { Supported, OtherGame, ModifiedDol, NotWii };

struct DiscReport {
    DiscVerdict verdict = DiscVerdict::NotWii;
    const KnownDisc* known = nullptr;  // a row of the table the check used
    std::filesystem::path image;
    std::string format;
    std::string game_id;
    std::string title;
    std::uint8_t revision = 0;
    std::string main_dol_sha256;
    std::uint64_t data_bytes = 0;
    std::uint64_t file_count = 0;
};

// The discs this release builds from: one row, whose digest the release compiles in (empty
// in a development build, where no disc is supported).
std::span<const KnownDisc> known_discs();

[[nodiscard]] Result<DiscReport> check_disc(const std::filesystem::path& image);
// The same against another table (the rows must outlive the report).
[[nodiscard]] Result<DiscReport> check_disc(const std::filesystem::path& image, std::span<const KnownDisc> table);

// The one sentence the user sees for the verdict; `table` is listed for OtherGame.
Message verdict_message(const DiscReport& report, std::span<const KnownDisc> table = known_discs());
// The same in English, for the console and the build's messages.
std::string verdict_text(const DiscReport& report, std::span<const KnownDisc> table = known_discs());

}  // namespace palmshore::disc
