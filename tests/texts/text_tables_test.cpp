// The tables as data: each parses, each language has every English key with the same values in
// its placeholders, and no text is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "texts/language.h"
#include "texts/message.h"
#include "texts/text_table.h"

namespace palmshore {
namespace {

// Sorting lets a translation put its placeholders in a different order from English, while the
// comparison still requires the same placeholders the same number of times.
std::vector<std::string> sorted_placeholders(const std::string& text) {
    std::vector<std::string> found = placeholders(text);
    std::ranges::sort(found);
    return found;
}

// Parses each embedded JSON text directly rather than going through text_tables(). A malformed
// table therefore fails here with its parse error and the first 80 characters of its text.
TEST(TextTables, EveryCompiledTableParsesWithItsOwnCodeAndEnglishComesFirst) {
    std::set<std::string> codes;
    for (std::string_view json : embedded_text_tables()) {
        auto table = parse_text_table(json);
        ASSERT_TRUE(table) << table.error() << "\n" << json.substr(0, 80);
        // set::insert puts false in .second for a code already seen, so two tables that share one
        // code are reported.
        EXPECT_TRUE(codes.insert(table->code).second) << "two tables for " << table->code;
        EXPECT_FALSE(table->name.empty()) << table->code;
    }
    // text_tables() must hold exactly one table per distinct embedded code, so a table dropped or
    // repeated when that list is built changes the count.
    EXPECT_EQ(text_tables().size(), codes.size());
    // English has to come first because the next test takes front() as the reference that every
    // other language is checked against.
    EXPECT_EQ(text_tables().front().code, "en");
    EXPECT_TRUE(codes.contains("es"));
    EXPECT_TRUE(codes.contains("pt-BR"));
}

// Checks both directions: each English key is in every table with non-empty text and the same
// placeholders, and no table has a key that English lacks. English is compared with itself too,
// which catches an empty English text.
TEST(TextTables, EveryLanguageHasEveryKeyWithTheSamePlaceholdersAndNoEmptyText) {
    const TextTable& english = text_tables().front();
    for (const TextTable& table : text_tables()) {
        SCOPED_TRACE(table.code);
        for (const auto& [key, text] : english.texts) {
            SCOPED_TRACE(key);
            const auto found = table.texts.find(key);
            // ASSERT stops checking this table at its first missing key, because dereferencing
            // found at end() would be invalid.
            ASSERT_NE(found, table.texts.end()) << "missing";
            EXPECT_FALSE(found->second.empty());
            EXPECT_EQ(sorted_placeholders(found->second), sorted_placeholders(text));
        }
        for (const auto& [key, text] : table.texts)
            EXPECT_TRUE(english.texts.contains(key)) << key << " is not an English key";
    }
}

// Each row pairs malformed input with the exact error text, so rewording a message in
// parse_text_table means changing it here. The last row is cut-off JSON, which gives the same
// message as a value that is not an object.
TEST(TextTables, ATableThatIsNotWellFormedSaysWhy) {
    struct Row {
        const char* json;
        const char* message;
    };
    const Row rows[] = {
        {"[1, 2]", "the table is not a JSON object"},
        {"{\"code\": \"xx\", \"name\": \"X\", \"system_language\": \"xx\", \"texts\": {\"a\": 1}}",
         "the text of \"a\" is not a string"},
        {"{\"code\": \"xx\", \"name\": \"X\", \"texts\": {}}", "no text \"system_language\""},
        {"{\"code\": \"xx\", \"name\": \"X\", \"system_language\": \"xx\"}", "no object \"texts\""},
        {"{\"code\": \"xx\"", "the table is not a JSON object"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        auto table = parse_text_table(row.json);
        ASSERT_FALSE(table);
        EXPECT_EQ(table.error(), row.message);
    }
}

// Lookup ignores case, and a bare language such as "pt" finds the only table for that language,
// "pt-BR". Another region ("pt-PT") or a one-letter code finds nothing. language_for_system gives
// nothing for a language without a table, such as "de".
TEST(TextTables, CodesAreFoundInAnyCaseAndALanguageWithoutItsRegionNamesItsTable) {
    ASSERT_TRUE(language_with_code("pt-BR"));
    EXPECT_EQ(language_code(*language_with_code("PT-br")), "pt-BR");
    EXPECT_EQ(language_code(*language_with_code("pt")), "pt-BR");
    EXPECT_EQ(language_code(*language_with_code("EN")), "en");
    EXPECT_FALSE(language_with_code("pt-PT"));
    EXPECT_FALSE(language_with_code("p"));
    EXPECT_EQ(language_code(*language_for_system("pt")), "pt-BR");
    EXPECT_EQ(language_code(*language_for_system("es")), "es");
    EXPECT_FALSE(language_for_system("de"));
    EXPECT_EQ(language_name(*language_with_code("es")), "Español");
    EXPECT_EQ(language_name(*language_with_code("pt")), "Português");
}

}  // namespace
}  // namespace palmshore
