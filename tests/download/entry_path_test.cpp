// Archive entry names that Windows cannot hold as themselves. The rules are checked here on every
// system; the unpacker applies them only on Windows.
#include "download/entry_path.h"

#include <gtest/gtest.h>

#include "platform/text_case.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

TEST(WindowsNames, DeviceNamesAndDroppedEndings) {
    struct Case {
        std::string_view name;
        bool safe;
    };
    const Case cases[] = {
        {"CON", false},        {"con", false},         {"Con.txt", false},   {"nul.tar.gz", false},
        {"PRN", false},        {"aux.c", false},       {"AUX .h", false},    {"COM1", false},
        {"com9.log", false},   {"LPT1", false},        {"lpt5.txt", false},  {"COM\u00B9", false},
        {"com\u00B2.txt", false}, {"LPT\u00B3", false}, {"name.", false},    {"name ", false},
        {"..", false},         {"", false},
        // Ordinary names that only look close.
        {"CONFIG", true},      {"console.txt", true},  {"auxiliary.c", true}, {"COM", true},
        {"COM0", true},        {"COM10", true},        {"LPT\u2074", true},  {"COM1x", true},
        {"nul_file", true},    {".con", true},         {"a.con", true},      {" con", true},
        {"readme.txt", true},  {".gitignore", true},   {"\u00C9t\u00E9", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_windows_safe_name(row.name), row.safe);
    }
}

TEST(WindowsNames, EntriesThatLandOnOneFileAreRefused) {
    // What the Windows file system compares, stood in for by Unicode case folding here.
    WindowsEntryNames names([](const std::filesystem::path& name) {
        return text_path(platform::lower_case(path_text(name))).native();
    });
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"src/Main.cpp", true},
        {"src/util.h", true},
        {"src/Main.cpp", true},   // the same entry again: one file, as everywhere
        {"src/main.cpp", false},  // another spelling of the first
        {"SRC/UTIL.H", false},
        {"src/\u00C9t\u00E9.txt", true},
        {"src/\u00E9t\u00E9.txt", false},
        {"src/aux/a.txt", false},  // a device name as a folder
        {"docs./a.txt", false},
        {"docs/a.txt", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(names.accept(text_path(row.name)), row.accepted);
    }
}

}  // namespace
}  // namespace palmshore
