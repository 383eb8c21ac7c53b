// The window's language: English or Spanish, chosen once per run and remembered between runs in
// launcher-language.txt in the base folder.
//
// The first call of current_language() decides, and the choice holds for the rest of the run:
// PALMSHORE_LAUNCHER_LANG when it names a language, else the remembered choice, else the user's
// interface language (Spanish in any region gives Spanish, everything else English). Only the UI
// thread asks; the workers' messages are English only.
#pragma once

#include <optional>
#include <string_view>

namespace palmshore {

enum class Language { English, Spanish };

Language current_language();

// The flags of the title strip: the window follows on its next frame, and the choice is written
// for the next start. A file that cannot be written is not reported; the variable, when set,
// still wins at the next start.
void set_language(Language language);

// The decision of the first call, made afresh from the variable, the file and the system.
Language decide_language();

// "es" or "en", blanks around it and capital letters allowed; anything else is no language.
std::optional<Language> parse_language(std::string_view value);

}  // namespace palmshore
