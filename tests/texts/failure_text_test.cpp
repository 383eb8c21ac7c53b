// Failures that reach the window as English sentences: read back into their keys and values, so
// the window shows them in its language while English gives back the very same text.
#include <gtest/gtest.h>

#include <string>

#include "texts/failure_text.h"
#include "texts/language.h"
#include "texts/text_table.h"

namespace palmshore {
namespace {

// Dereferenced directly, so both codes must name known languages.
const Language spanish = *language_with_code("es");
const Language portuguese = *language_with_code("pt-BR");

// Each row gives a sentence as it reaches the window, the key it must be read back as, and its
// Spanish rendering. Our own sentences nested inside others are read too. System error texts,
// addresses and tool output stay as they came. Text that matches no sentence, even empty text,
// becomes text.as_is and renders unchanged.
TEST(FailureText, ReadsOurSentencesAndKeepsOutsideWordsAsTheyCame) {
    struct Row {
        const char* text;
        const char* key;
        const char* spanish;
    };
    const Row rows[] = {
        {"Cannot move /data/game.staging into place: Permission denied", "failure.move_into_place",
         "No se pudo mover /data/game.staging a su lugar: Permission denied"},
        {"Cannot start the game: No such file or directory", "failure.cannot_start_game",
         "No se pudo iniciar el juego: No such file or directory"},
        {"Cannot start cmake.exe: Access is denied.", "failure.cannot_start",
         "No se pudo iniciar cmake.exe: Access is denied."},
        {"ninja.exe failed (exit code 1).", "failure.tool_failed", "ninja.exe falló (código de salida 1)."},
        {"Could not download cmake after 3 attempts. Check the internet connection and try again.\n"
         "http://127.0.0.1:4000/a.zip: HTTP 404\n"
         "http://127.0.0.1:4000/b.zip: connection closed at 10 of 200 bytes\n"
         "http://127.0.0.1:4000/c.zip: cmake: SHA-256 mismatch (got 00ff)",
         "failure.download_failed",
         "No se pudo descargar cmake después de 3 intentos. Revisá la conexión a internet y probá de nuevo.\n"
         "http://127.0.0.1:4000/a.zip: HTTP 404\n"
         "http://127.0.0.1:4000/b.zip: la conexión se cortó en 10 de 200 bytes\n"
         "http://127.0.0.1:4000/c.zip: cmake: el SHA-256 no coincide (dio 00ff)"},
        {"Cannot read files/a: b.bin from the disc: Cannot write /x/y: No space left on device",
         "failure.cannot_read_from_disc",
         "No se pudo leer files/a: b.bin del disco: No se pudo escribir /x/y: No space left on device"},
        {"The disc image is damaged: files/sound.bin and 1 more file do not match the disc's own checksums.",
         "failure.damaged_one_more",
         "La imagen del disco está dañada: files/sound.bin y 1 archivo más no coinciden con las sumas de "
         "verificación del propio disco."},
        {"Cannot replace the launcher: moving /opt/PalmshoreLauncher aside failed: Read-only file system",
         "failure.launcher_move_aside",
         "No se pudo reemplazar el launcher: falló apartar /opt/PalmshoreLauncher: Read-only file system"},
        {"HTTP 503 from https://api.example.org/releases/latest", "failure.http_status_from",
         "HTTP 503 de https://api.example.org/releases/latest"},
        // A tool's own words, even with a colon in them, are shown as they are.
        {"error: unknown target: foo", "text.as_is", "error: unknown target: foo"},
        {"", "text.as_is", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Message message = failure_message(row.text);
        EXPECT_EQ(message.key, row.key);
        // The English rendering of what was read must give back the exact input, so nothing is
        // lost in the reading.
        EXPECT_EQ(english(message), row.text);
        EXPECT_EQ(render(message, spanish), row.spanish);
    }
}

TEST(FailureText, EveryFailureSentenceReadsBackToItself) {
    // Filled with values of each kind, each English sentence must come back as its own key with
    // the same values, or the window would show it in English or under another sentence.
    for (const auto& [key, text] : table_of(Language{}).texts) {
        // Only failure sentences are read back; other keys in the English table are not checked
        // here.
        if (!key.starts_with("failure.")) continue;
        SCOPED_TRACE(key);
        // One argument per placeholder, in the order placeholders lists them.
        std::vector<MessageArg> args;
        for (const std::string& name : placeholders(text)) {
            // Placeholders by these names get a number, address gets a web address, and any other
            // name gets a Windows path with spaces, parentheses and backslashes, a value hard to
            // tell apart from the sentence around it.
            const bool number = name == "status" || name == "count" || name == "code" || name == "done" ||
                                name == "total" || name == "limit" || name == "arrived" || name == "size" ||
                                name == "more" || name == "expected";
            if (number) args.push_back({name, "42"});
            else if (name == "address") args.push_back({name, "https://example.org/x"});
            else args.push_back({name, "C:\\Games\\Isla Varada (1)\\data"});
        }
        // Language{} is English, the language whose sentences failure_message reads.
        const std::string written = render_text(key, Language{}, args);
        const Message read = failure_message(written);
        // A sentence read back under another key would show the wrong sentence in other languages.
        EXPECT_EQ(read.key, key);
        EXPECT_EQ(english(read), written);
        // Where the Portuguese text differs from the English one, the read message must render
        // differently, which shows it carries a key the window can translate. Keys whose
        // Portuguese text equals the English are skipped.
        if (*find_text(key, portuguese) != text) EXPECT_NE(render(read, portuguese), written);
    }
}

}  // namespace
}  // namespace palmshore
