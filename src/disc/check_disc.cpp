/*
 * Opens a disc image and fills a DiscReport with its header fields. For a Wii disc it also adds
 * the main.dol digest and the FST file totals, then matches the game id and digest against a table
 * of known discs to choose a verdict. verdict_message turns the verdict into a keyed Message with
 * its arguments, and verdict_text renders that Message in English. The report's `known` pointer
 * points into the table that check_disc was given, and the Supported and ModifiedDol cases
 * dereference it.
 */
#include "disc/check_disc.h"

#include <algorithm>

#include <fmt/format.h>

#include "disc/fst.h"
#include "disc/game_partition.h"
#include "disc/utf8.h"
#include "util/hex.h"
#include "util/sha256.h"

namespace palmshore::disc {
namespace {

// Shown in place of a game id or title that cannot be shown as text.
constexpr std::string_view invalid_text = "[invalid]";

std::string game_id_text(const DiscHeader& header) {
    // All six id bytes are taken, zero bytes included, and an id that is not valid UTF-8 becomes
    // the placeholder.
    std::string_view id(reinterpret_cast<const char*>(header.game_id.data()), header.game_id.size());
    return is_valid_utf8(id) ? std::string(id) : std::string(invalid_text);
}

std::string title_text(const DiscHeader& header) {
    // The title must end with a zero byte within its 64 bytes; a title that fills all 64 bytes
    // without one counts as invalid.
    auto end = std::find(header.title.begin(), header.title.end(), std::uint8_t{0});
    if (end == header.title.end()) return std::string(invalid_text);
    std::string_view title(reinterpret_cast<const char*>(header.title.data()),
                           static_cast<std::size_t>(end - header.title.begin()));
    return is_valid_utf8(title) ? std::string(title) : std::string(invalid_text);
}

}  // namespace

// The built-in table is used, so `known` will point at a row of known_discs().
Result<DiscReport> check_disc(const std::filesystem::path& image) { return check_disc(image, known_discs()); }

Result<DiscReport> check_disc(const std::filesystem::path& image, std::span<const KnownDisc> table) {
    auto opened = open_image(image);
    if (!opened) return fail(opened.error());
    DiscReport report;
    report.image = image;
    report.format = std::string(opened->reader->format());
    report.game_id = game_id_text(opened->header);
    report.title = title_text(opened->header);
    report.revision = opened->header.disc_version;
    // A GameCube disc returns here with only the header fields set; the digest stays empty and the
    // counts stay zero.
    if (!opened->header.is_wii()) {
        report.verdict = DiscVerdict::NotWii;
        return report;
    }

    auto game = open_game_partition(*opened);
    if (!game) return fail(game.error());
    report.main_dol_sha256 = sha256_hex(game->files.main_dol);
    auto fst = Fst::parse(game->files.fst);
    if (!fst) return fail("The disc's file table is invalid: " + fst.error());
    // Index 0 is the FST root, so counting starts at 1; only kind-0 nodes count as files, and
    // data_bytes sums their lengths.
    for (std::uint32_t i = 1; i < fst->node_count(); ++i) {
        // Names are looked up as a walk would, but a bad one does not fail the check.
        (void)fst->name(i);
        FstNode node = fst->node(i);
        if (node.kind != 0) continue;
        report.file_count += 1;
        report.data_bytes += node.length;
    }

    // Only six-character ids can match, so a malformed row never matches, not even the
    // nine-character placeholder.
    auto row = std::find_if(table.begin(), table.end(), [&](const KnownDisc& known) {
        return known.game_id.size() == 6 && known.game_id == report.game_id;
    });
    if (row == table.end()) {
        report.verdict = DiscVerdict::OtherGame;
        return report;
    }
    report.known = &*row;
    // Both digests must be 64 characters, so a row with an empty digest gives ModifiedDol for its
    // game rather than Supported.
    bool matches = report.main_dol_sha256.size() == 64 && report.main_dol_sha256 == row->main_dol_sha256;
    report.verdict = matches ? DiscVerdict::Supported : DiscVerdict::ModifiedDol;
    return report;
}

namespace {

MessageValue region_value(const KnownDisc& known) {
    // Without a key the region goes in as plain text; with one it becomes a nested Message, so it
    // is translated along with the sentence.
    if (known.region_key.empty()) return std::string(known.region);
    return MessageList{Message(std::string(known.region_key))};
}

}  // namespace

Message verdict_message(const DiscReport& report, std::span<const KnownDisc> table) {
    switch (report.verdict) {
        case DiscVerdict::Supported:
            return {"disc.verdict.supported",
                    {{"title", std::string(report.known->title)}, {"region", region_value(*report.known)}}};
        case DiscVerdict::OtherGame: {
            // Every row of the table is listed by id and region, so the user sees which discs
            // would work.
            MessageList supported;
            for (const KnownDisc& known : table)
                supported.push_back({"disc.known_disc", {{"game_id", std::string(known.game_id)}, {"region", region_value(known)}}});
            return {"disc.verdict.other_game",
                    {{"game_id", report.game_id}, {"title", report.title}, {"supported", std::move(supported)}}};
        }
        case DiscVerdict::ModifiedDol:
            return {"disc.verdict.modified_dol",
                    {{"title", std::string(report.known->title)}, {"region", region_value(*report.known)}}};
        case DiscVerdict::NotWii: return {"disc.verdict.not_wii"};
    }
    // Reached only for a value outside the four verdicts; it gives an empty Message.
    return {};
}

std::string verdict_text(const DiscReport& report, std::span<const KnownDisc> table) {
    return english(verdict_message(report, table));
}

}  // namespace palmshore::disc
