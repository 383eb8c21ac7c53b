// set_dvd_root on the Config.toml files a player may have: each row gives the file before (or no
// file) and the exact bytes after, or the exact message with the file left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "config_file/config_file.h"
#include "support/temp_dir.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

namespace fs = std::filesystem;

// Backslashes as on Windows: a literal string keeps them as they are.
const std::string disc = R"(C:\Users\Ana\AppData\Local\PalmshoreNative\disc\RTQP4K)";
// The line expected when the key is written fresh. A single-quoted literal string keeps the
// folder's backslashes exactly as they are. The row with a quote in the folder shows the
// double-quoted basic string used in that case instead.
const std::string written = "dvd_root = '" + disc + "'\n";

// Binary mode keeps \r\n and a leading byte order mark exactly as given. Parent folders are
// created so that UserData exists for every row that has a file.
void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns nullopt when the file cannot be opened, so a row without a file still compares equal
// after a failed call.
std::optional<std::string> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// In error rows the message held in after contains {} where the config path belongs; the loop
// fills it in.
struct Row {
    const char* name;
    std::optional<std::string> before;  // nothing: no file
    std::string after;                  // the whole file, or with `error` the message
    std::string folder = disc;
    bool error = false;
};

TEST(SetDvdRoot, KeepsEveryOtherByte) {
    const std::string config_name = "Config.toml";
    // Together the rows show where the value goes. It replaces an existing dvd_root value and
    // keeps that line's trailing comment. Otherwise it becomes the first key after an existing
    // [paths] header, or one more dotted key when paths is built from dotted keys. Failing those,
    // it goes into a new [paths] table appended after a blank line. Added lines use the file's own
    // line ends.
    const Row rows[] = {
        {"no file: a new file holding only the paths table", std::nullopt, "[paths]\n" + written},
        {"an empty file", "", "[paths]\n" + written},
        {"an existing value changes, the other keys, comments, quoting and order stay",
         "# Game settings\n"
         "[graphics]\n"
         "width = 1920 # pixels\n"
         "\n"
         "# Where things are\n"
         "[paths]\n"
         "save_dir  =  \"saves\"   # under UserData\n"
         "dvd_root = \"D:\\\\old\\\\disc\"  # set by the launcher\n"
         "'extra key' = 'x'\n"
         "\n"
         "[audio]\n"
         "volume = 0.8\n",
         "# Game settings\n"
         "[graphics]\n"
         "width = 1920 # pixels\n"
         "\n"
         "# Where things are\n"
         "[paths]\n"
         "save_dir  =  \"saves\"   # under UserData\n"
         "dvd_root = '" + disc + "'  # set by the launcher\n"
         "'extra key' = 'x'\n"
         "\n"
         "[audio]\n"
         "volume = 0.8\n"},
        {"a comment above a paths table without the key, and a table below",
         "# paths of the game\n[paths] # header comment\nsave_dir = 'saves'\n\n[audio]\nvolume = 1\n",
         "# paths of the game\n[paths] # header comment\n" + written + "save_dir = 'saves'\n\n[audio]\nvolume = 1\n"},
        {"an inline table becomes a standard table that keeps its other keys",
         "lang = 'es'\npaths = { save_dir = \"saves\", dvd_root = 'old', cache.size = 64 } # inline\n[audio]\nvolume = 1\n",
         "lang = 'es'\n# inline\n[audio]\nvolume = 1\n\n[paths]\nsave_dir = \"saves\"\ncache = { size = 64 }\n" + written},
        {"a plain value under the key paths is replaced",
         "paths = \"nowhere\"\nlang = 'es'\n", "lang = 'es'\n\n[paths]\n" + written},
        {"a byte order mark is dropped", "\xEF\xBB\xBF# settings\n[paths]\ndvd_root = ''\n",
         "# settings\n[paths]\n" + written},
        {"Windows line ends are used for the new lines",
         "[audio]\r\nvolume = 1\r\n", "[audio]\r\nvolume = 1\r\n\r\n[paths]\r\ndvd_root = '" + disc + "'\r\n"},
        {"a last line without its line end", "[audio]\nvolume = 1", "[audio]\nvolume = 1\n\n[paths]\n" + written},
        {"a multi-line value is replaced whole", "[paths]\ndvd_root = [\n  'a', # first\n  'b',\n]\nx = 1\n",
         "[paths]\n" + written + "x = 1\n"},
        {"paths made by dotted keys gets one more dotted key",
         "paths.save_dir = 'saves'\nlang = 'es'\n[audio]\nvolume = 1\n",
         "paths.save_dir = 'saves'\npaths." + written + "lang = 'es'\n[audio]\nvolume = 1\n"},
        {"paths implied by a sub-table's header gets its own header at the end",
         "[paths.mods]\nenabled = true\n", "[paths.mods]\nenabled = true\n\n[paths]\n" + written},
        {"dvd_root written as a sub-table is replaced by the value; the next table keeps its comment",
         "[paths]\nsave_dir = 'saves'\n[paths.dvd_root]\nx = 1\n\n# sound\n[audio]\nvolume = 1\n",
         "[paths]\n" + written + "save_dir = 'saves'\n\n# sound\n[audio]\nvolume = 1\n"},
        {"an array of paths tables is replaced", "[[paths]]\na = 1\n[[paths]]\nb = 2\n[audio]\nvolume = 1\n",
         "[audio]\nvolume = 1\n\n[paths]\n" + written},
        {"a folder with a quote is written as a basic string", "[paths]\ndvd_root = 'x'\n",
         "[paths]\ndvd_root = \"/home/o'neil/disc\"\n", "/home/o'neil/disc"},
        {"bytes that are not UTF-8 in the folder become U+FFFD", std::nullopt,
         "[paths]\ndvd_root = '/data/\xEF\xBF\xBD/disc'\n", "/data/\xFF/disc"},
        {"a syntax error leaves the file unchanged", "[paths\ndvd_root = 'x'\n",
         "{} is not valid TOML, so it was left unchanged: Error while parsing table header: expected ']', saw '\\n' "
         "(line 1, column 7)",
         disc, true},
        {"a file that is not UTF-8 is not touched", "name = \"\xFF\"\n",
         "Cannot read {}: the file is not UTF-8 text", disc, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        const fs::path config = dir / "UserData" / config_name;
        // Without before, neither the file nor UserData exists, and the first row expects
        // set_dvd_root to create both.
        if (row.before) write_bytes(config, *row.before);

        // text_path turns the folder text into a path. In the row with a byte that is not UTF-8,
        // the byte 0xFF comes back written as U+FFFD.
        auto result = set_dvd_root(config, text_path(row.folder));
        if (row.error) {
            ASSERT_FALSE(result);
            std::string message = row.after;
            // Both error rows contain {}, which is replaced by the config path as path_text
            // renders it.
            message.replace(message.find("{}"), 2, path_text(config));
            EXPECT_EQ(result.error(), message);
            // After a failure the bytes are exactly as before, or the file is still absent.
            EXPECT_EQ(read_bytes(config), row.before);
            continue;
        }
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(read_bytes(config), row.after);
        // A second install finds its own value and changes nothing.
        ASSERT_TRUE(set_dvd_root(config, text_path(row.folder)));
        // The second call must leave the bytes unchanged, because the value already there is
        // recognized as current.
        EXPECT_EQ(read_bytes(config), row.after);
        // The write goes through a Config.toml.tmp sibling, and after a success that sibling must
        // be gone.
        EXPECT_FALSE(fs::exists(dir / "UserData" / "Config.toml.tmp"));
    }
}

TEST(SetDvdRoot, FileThatCannotBeReadOrReplacedStaysAsItWas) {
    testing::TempDir dir;
    const fs::path folder_config = dir / "a" / "Config.toml";
    // A folder stands where the file should be, so reading fails with the system's directory
    // message and the folder is left in place.
    fs::create_directories(folder_config);
    auto unreadable = set_dvd_root(folder_config, disc);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "Cannot read " + path_text(folder_config) + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(folder_config));

    // The temporary sibling cannot be created, so the old file is never opened for writing.
    const fs::path config = dir / "b" / "Config.toml";
    write_bytes(config, "[paths]\ndvd_root = 'old'\n");
    // A non-empty folder occupies the temporary name, so creating the temporary file fails. The
    // error names that temporary path rather than the config.
    fs::create_directories(dir / "b" / "Config.toml.tmp" / "x");
    auto unwritable = set_dvd_root(config, disc);
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), "Cannot write " + path_text(dir / "b" / "Config.toml.tmp") + ": Is a directory");
    EXPECT_EQ(read_bytes(config), "[paths]\ndvd_root = 'old'\n");
}

}  // namespace
}  // namespace palmshore
