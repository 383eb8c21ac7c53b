// The window's language, chosen once per run and remembered between runs in launcher-language.txt
// in the base folder.
//
// The first call of current_language() decides, and the choice holds for the rest of the run:
// PALMSHORE_LAUNCHER_LANG when it names a language of the text tables, else the remembered choice,
// else the user's interface language when a table declares it, else English. Only the UI thread
// asks; the workers hand up messages that the window renders.
#pragma once

#include <optional>
#include <string_view>

#include "texts/language.h"

namespace palmshore {

Language current_language();

// The flags of the title strip: the window follows on its next frame, and the table's code is
// written for the next start. A file that cannot be written is not reported; the variable, when
// set, still wins at the next start.
void set_language(Language language);

// The decision of the first call, made afresh from the variable, the file and the system.
Language decide_language();

// A table's code ("es", "en", "pt-BR", or "pt" for the table of that language), blanks around it
// and capital letters allowed; anything else is no language.
std::optional<Language> parse_language(std::string_view value);

}  // namespace palmshore
