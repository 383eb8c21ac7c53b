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

TEST(Language, ParsesTwoLettersWithBlanksAroundThem) {
    struct Row {
        const char* value;
        std::optional<Language> language;
    };
    const Row rows[] = {
        {"es", Language::Spanish}, {" ES \t", Language::Spanish}, {"en\n", Language::English},
        {"En", Language::English}, {"es-AR", std::nullopt},      {"Spanish", std::nullopt},
        {"", std::nullopt},        {"  ", std::nullopt},         {"e s", std::nullopt},
        {"\xc3\xa9s", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(parse_language(row.value), row.language);
    }
}

TEST(Language, TheVariableThenTheRememberedChoiceThenTheSystemDecide) {
    struct Row {
        const char* name;
        std::optional<const char*> variable;
        std::optional<const char*> file;
        const char* lang;  // the system's language setting
        Language expected;
    };
    const Row rows[] = {
        {"variable", " ES ", "en", "en_GB.UTF-8", Language::Spanish},
        {"variable with a region is ignored", "es-AR", "en", "es_ES.UTF-8", Language::English},
        {"language name is ignored", "Spanish", std::nullopt, "en_US.UTF-8", Language::English},
        {"file with a line end", std::nullopt, "en\n", "es_AR.UTF-8", Language::English},
        {"file decides over the system", std::nullopt, "es", "en_US.UTF-8", Language::Spanish},
        {"unknown file falls through", std::nullopt, "fr", "es_MX.UTF-8", Language::Spanish},
        {"file that is not text falls through", std::nullopt, "\xff\xfe" "e\0s", "de_DE.UTF-8", Language::English},
        {"Spanish system", std::nullopt, std::nullopt, "es_AR.UTF-8", Language::Spanish},
        {"Spanish without a region", std::nullopt, std::nullopt, "es", Language::Spanish},
        {"other system", std::nullopt, std::nullopt, "pt_BR.UTF-8", Language::English},
        {"no setting at all", std::nullopt, std::nullopt, "", Language::English},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        testing::ScopedEnv env;
        env.set("LOCALAPPDATA", path_text(dir.path()));
        env.set("PALMSHORE_LAUNCHER_LANG",
                row.variable ? std::optional<std::string>(*row.variable) : std::nullopt);
        env.set("LC_ALL", std::nullopt);
        env.set("LC_MESSAGES", std::nullopt);
        env.set("LANG", std::string(row.lang));
        if (row.file) testing::write_text(dir / "PalmshoreNative/launcher-language.txt", *row.file);
        EXPECT_EQ(decide_language(), row.expected);
    }
}

TEST(Language, AFlagClickWritesTheTwoLettersAndTheWindowFollows) {
    TempDir dir;
    testing::ScopedEnv env;
    env.set("LOCALAPPDATA", path_text(dir / "not yet made"));
    for (Language language : {Language::Spanish, Language::English}) {
        set_language(language);
        EXPECT_EQ(current_language(), language);
        EXPECT_EQ(testing::read_text(dir / "not yet made/PalmshoreNative/launcher-language.txt"),
                  language == Language::Spanish ? "es" : "en");
        EXPECT_STREQ(texts::your_disc.text(), language == Language::Spanish ? "Tu disco" : "Your disc");
    }
}

TEST(Language, AChoiceThatCannotBeWrittenStillSwitchesTheWindow) {
    TempDir dir;
    testing::ScopedEnv env;
    testing::write_text(dir / "appdata", "a file where the folder should be");
    env.set("LOCALAPPDATA", path_text(dir / "appdata"));
    set_language(Language::Spanish);
    EXPECT_EQ(current_language(), Language::Spanish);
    set_language(Language::English);
    EXPECT_EQ(current_language(), Language::English);
}

}  // namespace
}  // namespace palmshore
