// The window's language: how the first start decides it, and how a flag's click remembers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "gui/language.h"
#include "gui/texts.h"
#include "support/temp_dir.h"
#include "system_check/scoped_env.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// The default-constructed Language is what every English row expects from both parse_language and
// decide_language, so the test treats the default value as English.
const Language english{};
const Language spanish = *language_with_code("es");
// The rows below expect "pt" and "PT" to parse to this same value, so the bare code and the
// Brazilian code name one Language.
const Language portuguese = *language_with_code("pt-BR");

// Case, spaces, tabs and line ends around a code are ignored, while a region other than BR, an
// underscore for the hyphen, a blank inside the code, a language's name, or empty or blank text
// all parse to nullopt.
TEST(Language, ParsesATablesCodeWithBlanksAroundIt) {
    struct Row {
        const char* value;
        std::optional<Language> language;
    };
    const Row rows[] = {
        {"es", spanish},          {" ES \t", spanish},       {"en\n", english},        {"En", english},
        {"pt", portuguese},       {"PT", portuguese},       {"pt-BR", portuguese},    {" PT-br\n", portuguese},
        {"es-AR", std::nullopt},  {"pt-PT", std::nullopt},  {"Spanish", std::nullopt}, {"", std::nullopt},
        {"  ", std::nullopt},     {"e s", std::nullopt},    {"\xc3\xa9s", std::nullopt}, {"pt_BR", std::nullopt},
    };
    for (const Row& row : rows) {
        // All rows share one EXPECT_EQ, so the trace labels each failure with that row's text.
        SCOPED_TRACE(row.value);
        EXPECT_EQ(parse_language(row.value), row.language);
    }
}

// A code that does not parse at one level falls through to the next instead of failing: "es-AR" in
// the variable leaves the file's "en" in charge, and "fr" in the file leaves es_MX to give
// Spanish. Every Portuguese locale gives Portuguese; other locales, C and an empty LANG give
// English.
TEST(Language, TheVariableThenTheRememberedChoiceThenTheSystemDecide) {
    struct Row {
        const char* name;
        std::optional<const char*> variable;
        std::optional<const char*> file;
        const char* lang;  // the system's language setting
        Language expected;
    };
    const Row rows[] = {
        {"variable", " ES ", "en", "en_GB.UTF-8", spanish},
        {"Portuguese from the variable", "pt", "es", "es_AR.UTF-8", portuguese},
        {"variable with another region is ignored", "es-AR", "en", "es_ES.UTF-8", english},
        {"language name is ignored", "Spanish", std::nullopt, "en_US.UTF-8", english},
        {"file with a line end", std::nullopt, "en\n", "es_AR.UTF-8", english},
        {"file decides over the system", std::nullopt, "es", "en_US.UTF-8", spanish},
        {"file holding the region's code", std::nullopt, "pt-BR", "en_US.UTF-8", portuguese},
        {"unknown file falls through", std::nullopt, "fr", "es_MX.UTF-8", spanish},
        {"file that is not text falls through", std::nullopt, "\xff\xfe" "e\0s", "de_DE.UTF-8", english},
        {"Spanish system", std::nullopt, std::nullopt, "es_AR.UTF-8", spanish},
        {"Spanish without a region", std::nullopt, std::nullopt, "es", spanish},
        {"Brazilian system", std::nullopt, std::nullopt, "pt_BR.UTF-8", portuguese},
        {"Portuguese of Portugal", std::nullopt, std::nullopt, "pt_PT.UTF-8", portuguese},
        {"other system", std::nullopt, std::nullopt, "de_DE.UTF-8", english},
        {"C locale", std::nullopt, std::nullopt, "C.UTF-8", english},
        {"no setting at all", std::nullopt, std::nullopt, "", english},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder and environment per row keep one row's file or variables out of the next.
        TempDir dir;
        testing::ScopedEnv env;
        env.set("LOCALAPPDATA", path_text(dir.path()));
        env.set("PALMSHORE_LAUNCHER_LANG",
                row.variable ? std::optional<std::string>(*row.variable) : std::nullopt);
        // LC_ALL and LC_MESSAGES are unset, as nullopt does for the variable column, so LANG alone
        // carries the system's setting.
        env.set("LC_ALL", std::nullopt);
        env.set("LC_MESSAGES", std::nullopt);
        env.set("LANG", std::string(row.lang));
        if (row.file) testing::write_text(dir / "PalmshoreNative/launcher-language.txt", *row.file);
        // decide_language takes no arguments, so the environment and the file under LOCALAPPDATA
        // are all it sees.
        EXPECT_EQ(decide_language(), row.expected);
    }
}

// LOCALAPPDATA names a folder that does not exist yet, so each set_language must create its
// folders. Each row's write replaces the last, and Portuguese is stored as "pt-BR".
TEST(Language, AFlagClickWritesTheTwoLettersAndTheWindowFollows) {
    TempDir dir;
    testing::ScopedEnv env;
    env.set("LOCALAPPDATA", path_text(dir / "not yet made"));
    struct Row {
        Language language;
        const char* written;
        const char* your_disc;
    };
    for (const Row& row : {Row{spanish, "es", "Tu disco"}, Row{portuguese, "pt-BR", "Seu disco"},
                           Row{english, "en", "Your disc"}}) {
        SCOPED_TRACE(row.written);
        set_language(row.language);
        EXPECT_EQ(current_language(), row.language);
        EXPECT_EQ(testing::read_text(dir / "not yet made/PalmshoreNative/launcher-language.txt"), row.written);
        // The shared text follows set_language at once, without reopening anything.
        EXPECT_STREQ(texts::your_disc.text(), row.your_disc);
    }
}

// A file sits where the data folder should be, so the choice cannot be saved; the model must
// switch anyway, and the second switch shows the first did not leave it stuck on Spanish.
TEST(Language, AChoiceThatCannotBeWrittenStillSwitchesTheWindow) {
    TempDir dir;
    testing::ScopedEnv env;
    testing::write_text(dir / "appdata", "a file where the folder should be");
    env.set("LOCALAPPDATA", path_text(dir / "appdata"));
    set_language(spanish);
    EXPECT_EQ(current_language(), spanish);
    set_language(english);
    EXPECT_EQ(current_language(), english);
}

}  // namespace
}  // namespace palmshore
