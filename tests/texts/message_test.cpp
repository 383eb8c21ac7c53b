// Messages rendered from the tables: values in their places, numbers in the language's own
// writing, sizes in its units, and gaps that show rather than hide.
#include <gtest/gtest.h>

#include <string>

#include "texts/language.h"
#include "texts/message.h"

namespace palmshore {
namespace {

// A default Language is English.
const Language english{};
const Language spanish = *language_with_code("es");
const Language portuguese = *language_with_code("pt-BR");

TEST(Message, RendersItsValuesInEachLanguage) {
    struct Row {
        const char* name;
        Message message;
        Language language;
        const char* expected;
    };
    // 74.94 and 2.25 are shown with one decimal, as 74.9 and 2.2, with a comma as the decimal mark
    // in Spanish and Portuguese.
    const Message disk{"pc.disk.ok", {{"free_gb", 74.94}, {"needed_gb", 2.25}}};
    // 23.6 is shown as 24: this key writes whole numbers, with no decimal mark in any language.
    const Message memory{"pc.memory.ok", {{"gb", 23.6}, {"threads", 2u}}};
    // A value may itself be a message or a list of messages, rendered in the same language. A list
    // is joined with a comma and a space.
    const Message supported{"disc.verdict.supported",
                            {{"title", "Marooned Isle"}, {"region", MessageList{{"disc.region.europe_pal"}}}}};
    const Message other{"disc.verdict.other_game",
                        {{"game_id", "RABC01"},
                         {"title", "Other"},
                         {"supported", MessageList{{"disc.known_disc", {{"game_id", "RTQP4K"}, {"region", "Europe (PAL)"}}},
                                                   {"disc.known_disc", {{"game_id", "RTQE4K"}, {"region", "USA"}}}}}}};
    // Bytes values are written as sizes: 1536 bytes is 1.5 KB and 3 << 20 is 3.0 MB.
    const Message steps{"progress.download", {{"name", "cmake"}, {"done", Bytes{1536}}, {"total", Bytes{3u << 20}}}};
    // A missing value leaves its placeholder visible, an unknown key is rendered as its own text,
    // doubled braces become single braces, and an empty message gives empty text.
    const Row rows[] = {
        {"English numbers", disk, english, "74.9 GB free, about 2.2 GB needed"},
        {"Spanish decimal comma", disk, spanish, "74,9 GB libres; hacen falta unos 2,2 GB"},
        {"Portuguese decimal comma", disk, portuguese, "74,9 GB livres; são necessários cerca de 2,2 GB"},
        {"whole numbers keep no mark", memory, spanish, "24 GB, 2 hilos"},
        {"a nested key in the language", supported, portuguese, "Marooned Isle — Europa (PAL). O executável do jogo confere."},
        {"a nested key in English", supported, english, "Marooned Isle — Europe (PAL). The game executable matches."},
        {"a list joined", other, english,
         "This disc is RABC01 (Other). This release supports: RTQP4K (Europe (PAL)), RTQE4K (USA). Use a dump of "
         "your own disc of a supported version."},
        {"sizes in the language", steps, spanish, "cmake: 1,5 KB de 3,0 MB"},
        {"sizes in English", steps, english, "cmake: 1.5 KB of 3.0 MB"},
        {"a value not given shows its placeholder", Message{"pc.memory.ok", {{"gb", 8.0}}}, english,
         "8 GB, {threads} threads"},
        {"an unknown key is shown as it is", Message{"Cancelled."}, spanish, "Cancelled."},
        {"braces doubled are braces", Message{"{{x}} and {y}", {{"y", 1}}}, english, "{x} and 1"},
        {"an empty message is no text", Message{}, english, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(render(row.message, row.language), row.expected);
    }
}

TEST(Message, SizesInEachLanguagesUnits) {
    struct Row {
        std::uint64_t bytes;
        const char* english;
        const char* spanish;
    };
    // Below 1024 bytes the count is whole, with B. From 1024 on it is divided by 1024 per unit and
    // shown with one decimal, so 282*1024+300 bytes is 282.29 KB, shown as 282.3. TB is the
    // largest unit, so 10 PiB shows as 10240.0 TB.
    const Row rows[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},
        {1024, "1.0 KB", "1,0 KB"},
        {282 * 1024 + 300, "282.3 KB", "282,3 KB"},
        {(5ull << 40) * 2048, "10240.0 TB", "10240,0 TB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(size_text(row.bytes, english), row.english);
        EXPECT_EQ(size_text(row.bytes, spanish), row.spanish);
    }
}

TEST(Message, PlaceholdersAreListedWithTheirSpecs) {
    // Names come back with any format spec after a colon. Doubled braces and a lone opening brace
    // at the end are not placeholders.
    EXPECT_EQ(placeholders("{free_gb:.1f} GB free on {folder}, {{not}} {"),
              (std::vector<std::string>{"free_gb:.1f", "folder"}));
}

}  // namespace
}  // namespace palmshore
