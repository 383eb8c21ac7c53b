// The players' guide says what the program does: each language's page is read and held to the
// sources the launcher itself uses, so that a change on either side fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/usage.h"
#include "disc/extract.h"
#include "download/release_client.h"
#include "download/source_package.h"
#include "manifest/manifest.h"
#include "pipeline/stage.h"
#include "system_check/pc_rules.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// PALMSHORE_SOURCE_DIR comes from the build as a macro. The guide pages, the README and the reader
// headers are all read from the source tree.
const fs::path source_dir = PALMSHORE_SOURCE_DIR;

// A missing file records a failure and returns an empty string, so the test goes on and still
// reports its other mismatches.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Guide {
    const char* language;
    // Each page is searched with its own decimal mark, so 2.5 is looked for as "2,5" in es and
    // pt-BR.
    char decimal;  // how the page writes 2.5
};
constexpr Guide guides[] = {{"en", '.'}, {"es", ','}, {"pt-BR", ','}};

// docs/guide/<language>.md under the source tree, for example docs/guide/pt-BR.md.
fs::path guide_path(const Guide& guide) { return source_dir / "docs" / "guide" / (std::string(guide.language) + ".md"); }

// The text between "<!-- NAME: begin -->" and "<!-- NAME: end -->", without the line ends next
// to the markers.
std::string block(const std::string& page, const std::string& name) {
    // The newline after the begin marker and the one before the end marker belong to the markers,
    // so a one-line block comes back as that line with no line breaks.
    const std::string begin = "<!-- " + name + ": begin -->\n", end = "\n<!-- " + name + ": end -->";
    const auto from = page.find(begin);
    // The end is searched only after the begin, and a missing begin skips that search. Either
    // marker missing gives a failure and empty text.
    const auto to = from == std::string::npos ? from : page.find(end, from);
    if (to == std::string::npos) {
        ADD_FAILURE() << "no block " << name;
        return {};
    }
    return page.substr(from + begin.size(), to - from - begin.size());
}

// Rounds to `places` decimals, then swaps the point for the page's mark, so 2.5 with ',' and 1
// place gives "2,5".
std::string figure(double gigabytes, char decimal, int places) {
    std::string text = fmt::format("{:.{}f}", gigabytes, places);
    for (char& c : text)
        if (c == '.') c = decimal;
    return text;
}

constexpr std::uint64_t gib = 1ull << 30;

// Returns the first item with exactly this label. If there is none, it records a failure and
// returns a default item, which the caller's status check then compares.
PcItem item_named(const PcReport& report, std::string_view label) {
    for (const auto& item : report.items)
        if (item.label == label) return item;
    ADD_FAILURE() << "no item " << label;
    return {};
}

// The thread count is fixed at 8, so each probe differs only in the memory amount.
PcFacts facts_with_memory(std::uint64_t bytes) {
    PcFacts facts;
    facts.memory_bytes = bytes;
    facts.threads = 8;
    return facts;
}

// The least memory, in half-gigabyte steps, that the PC check takes without a warning.
double memory_without_warning() {
    // Tries 0.5, 1.0, 1.5 and so on up to 127.5 GiB and returns the first amount whose Memory item
    // is Ok. For example, if 8 GiB is the first one, halves is 16 and 8.0 is returned.
    for (std::uint64_t halves = 1; halves < 256; ++halves)
        if (item_named(build_pc_report(facts_with_memory(halves * gib / 2), 0), "Memory").status == ItemStatus::Ok)
            return static_cast<double>(halves) / 2;
    ADD_FAILURE() << "every amount of memory warns";
    return 0;
}

// "about 5 GB" in the usage text's --home line: the full data folder.
std::string full_folder_figure() {
    // Takes the first "about N GB" in the usage text. With no match it records a failure and the
    // figure is empty.
    std::smatch match;
    const std::string usage(usage_text());
    EXPECT_TRUE(std::regex_search(usage, match, std::regex(R"(about (\d+) GB)"))) << usage;
    return match.size() > 1 ? match[1].str() : "";
}

TEST(PlayersGuide, SpaceMemoryAndDotnetFiguresAreThePcChecks) {
    const std::string full_folder = full_folder_figure();
    const double memory = memory_without_warning();
    for (const Guide& guide : guides) {
        SCOPED_TRACE(guide.language);
        const std::string page = read_all(guide_path(guide));
        // The free-space figure is disk_allowance_bytes in GiB with one decimal, written with the
        // page's mark.
        const std::string free_space =
            figure(static_cast<double>(disk_allowance_bytes) / static_cast<double>(gib), guide.decimal, 1);
        const std::string memory_text = figure(memory, guide.decimal, 1);
        // The console's own lines, quoted in every language, write the English way.
        const std::string console_free_space =
            figure(static_cast<double>(disk_allowance_bytes) / static_cast<double>(gib), '.', 1);
        // Every "N GB" on the page must be one of these. The console figure may appear, but only
        // the other three must.
        const std::set<std::string> known{free_space, full_folder, memory_text, console_free_space};
        std::set<std::string> seen;
        // Accepts whole numbers and decimals with either mark, so "5 GB", "2.5 GB" and "2,5 GB"
        // all match.
        const std::regex gigabytes(R"((\d+(?:[.,]\d+)?) GB)");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), gigabytes); it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(known.contains((*it)[1].str()))
                << "the guide says " << (*it)[0] << "; the program's figures are " << free_space << " GB free, "
                << full_folder << " GB full, " << memory_text << " GB memory";
            seen.insert((*it)[1].str());
        }
        for (const auto& wanted : {free_space, full_folder, memory_text})
            EXPECT_TRUE(seen.contains(wanted)) << "the guide never says " << wanted << " GB";

        // Every ".NET N" the page names is the oldest runtime the check accepts.
        const std::regex dotnet(R"(\.NET (?:Runtime )?(\d+))");
        int named = 0;
        for (auto it = std::sregex_iterator(page.begin(), page.end(), dotnet); it != std::sregex_iterator(); ++it) {
            // For each version named, a runtime of exactly that major must pass and one major
            // lower must fail. This pins the number as the oldest accepted: ".NET 8" needs 8.0.0
            // to be Ok and 7.0.0 to Fail.
            const int major = std::stoi((*it)[1].str());
            auto listing = [](int version) {
                return fmt::format("Microsoft.NETCore.App {}.0.0 [C:\\dotnet\\shared]\n", version);
            };
            PcFacts facts;
            facts.dotnet_runtimes = listing(major);
            EXPECT_EQ(item_named(build_pc_report(facts, 0), ".NET").status, ItemStatus::Ok) << (*it)[0];
            facts.dotnet_runtimes = listing(major - 1);
            EXPECT_EQ(item_named(build_pc_report(facts, 0), ".NET").status, ItemStatus::Fail) << (*it)[0];
            ++named;
        }
        // Requires at least one mention, or the loop above would pass with nothing checked.
        EXPECT_GT(named, 0) << "the guide does not name the .NET version";
    }
}

// The formats the readers report, from their sources: every "format()" of src/disc.
std::set<std::string> reader_formats() {
    std::set<std::string> formats;
    // Takes the body of each one-line format() override, up to its first semicolon.
    const std::regex returned(R"(format\(\) const override \{ return ([^;]*);)");
    // Every quoted run of capitals and digits in that expression counts as a format, so a
    // conditional that returns one of two names adds both.
    const std::regex quoted("\"([A-Z0-9]+)\"");
    for (const auto& entry : fs::directory_iterator(source_dir / "src" / "disc")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("_reader.h") || name == "memory_reader.h") continue;  // the tests' in-memory disc
        const std::string text = read_all(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), returned); it != std::sregex_iterator(); ++it) {
            const std::string expression = (*it)[1].str();
            for (auto q = std::sregex_iterator(expression.begin(), expression.end(), quoted); q != std::sregex_iterator(); ++q)
                formats.insert((*q)[1].str());
        }
    }
    return formats;
}

TEST(PlayersGuide, FormatListIsTheReaders) {
    const auto formats = reader_formats();
    // At least two formats are required, so patterns that stop matching the headers fail here
    // instead of comparing near-empty sets.
    ASSERT_GE(formats.size(), 2u);
    for (const Guide& guide : guides) {
        SCOPED_TRACE(guide.language);
        const std::string listed = block(read_all(guide_path(guide)), "formats");
        std::set<std::string> in_guide;
        // The block's bold words, such as **ISO**, are its formats. The sets must be equal, so a
        // format extra or missing on either side fails.
        const std::regex word(R"(\*\*([A-Z0-9]+)\*\*)");
        for (auto it = std::sregex_iterator(listed.begin(), listed.end(), word); it != std::sregex_iterator(); ++it)
            in_guide.insert((*it)[1].str());
        EXPECT_EQ(in_guide, formats) << listed;
    }
}

std::string host_of(const std::string& address) {
    std::string rest = address.substr(address.find("://") + 3);
    return rest.substr(0, rest.find('/'));
}
std::string path_of(const std::string& address) {
    std::string rest = address.substr(address.find("://") + 3);
    return rest.substr(rest.find('/'));
}

// The download table as the guide holds it: one row per host, with the pinned entries fetched
// from it in manifest order.
std::string expected_downloads() {
    // A vector rather than a map keeps hosts in first-seen manifest order, which is the order the
    // guide's rows must follow.
    std::vector<std::pair<std::string, std::vector<std::string>>> hosts;
    auto add = [&](const std::string& address, const std::string& name) {
        const std::string host = host_of(address);
        auto it = std::find_if(hosts.begin(), hosts.end(), [&](const auto& row) { return row.first == host; });
        if (it == hosts.end()) it = hosts.insert(hosts.end(), {host, {}});
        // A name is listed once per host even when an entry's url and one of its mirrors share
        // that host.
        if (std::find(it->second.begin(), it->second.end(), name) == it->second.end()) it->second.push_back(name);
    };
    for (const Entry& entry : load_manifest()) {
        add(entry.url, entry.name);
        for (const auto& mirror : entry.mirrors) add(mirror, entry.name);
    }
    std::string table;
    // One Markdown row per host: the host in backticks, then the names joined by commas.
    for (const auto& [host, names] : hosts) table += fmt::format("| `{}` | {} |\n", host, fmt::join(names, ", "));
    // Drops the final newline, because block() returns its text without the line end before the
    // end marker.
    table.pop_back();
    return table;
}

std::string expected_release_service() {
    // Two rows, each with host and path: one for the latest-release check and one for the releases
    // base.
    const std::string check = latest_release_address(), releases = releases_base();
    return fmt::format("| `{}` | `{}` |\n| `{}` | `{}` |", host_of(check), path_of(check), host_of(releases),
                       path_of(releases));
}

TEST(PlayersGuide, DownloadHostsAreTheManifestsAndTheReleaseServices) {
    // The addresses compiled in, not a test server's.
    unsetenv("PALMSHORE_RELEASES_API");
    unsetenv("PALMSHORE_RELEASES");
    const std::string downloads = expected_downloads(), releases = expected_release_service();
    for (const Guide& guide : guides) {
        SCOPED_TRACE(guide.language);
        const std::string page = read_all(guide_path(guide));
        EXPECT_EQ(block(page, "downloads"), downloads) << "the rows the guide should hold:\n" << downloads;
        EXPECT_EQ(block(page, "release-service"), releases) << "the rows the guide should hold:\n" << releases;
    }
}

TEST(PlayersGuide, FailureHintsAreTheStagesOwn) {
    // Stage names and hints are checked on the English page only.
    const std::string page = read_all(guide_path(guides[0]));
    for (Stage stage : all_stages) {
        SCOPED_TRACE(stage_display_name(stage));
        EXPECT_NE(page.find(stage_display_name(stage)), std::string::npos);
        EXPECT_NE(page.find(stage_hint(stage)), std::string::npos);
    }
    // The extract hint for an error that begins with damaged_disc_message, with one character
    // appended, must also appear word for word.
    const std::string damaged(failure_hint(Stage::Extract, std::string(disc::damaged_disc_message) + "x"));
    EXPECT_NE(page.find(damaged), std::string::npos) << damaged;
}

TEST(PlayersGuide, OpensFromTheReadmeAndItsPicturesExist) {
    const std::string readme = read_all(source_dir / "README.md");
    std::smatch first_link;
    // The README's first Markdown link must lead to the English guide.
    ASSERT_TRUE(std::regex_search(readme, first_link, std::regex(R"(\]\(([^)]+)\))")));
    EXPECT_EQ(first_link[1].str(), "docs/guide/en.md");
    for (const Guide& guide : guides) {
        SCOPED_TRACE(guide.language);
        EXPECT_NE(readme.find(fmt::format("(docs/guide/{}.md)", guide.language)), std::string::npos);
        const std::string page = read_all(guide_path(guide));
        int pictures = 0;
        // Each picture path is resolved from the guide's folder and must name an existing file. A
        // page with no pictures fails.
        const std::regex picture(R"(!\[[^\]]*\]\(([^)]+)\))");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), picture); it != std::sregex_iterator(); ++it) {
            EXPECT_TRUE(fs::is_regular_file(guide_path(guide).parent_path() / (*it)[1].str())) << (*it)[1];
            ++pictures;
        }
        EXPECT_GT(pictures, 0);
    }
}

}  // namespace
}  // namespace palmshore
