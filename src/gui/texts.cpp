/*
 * Builds, once, a static array of every window text from the PALMSHORE_WINDOW_TEXTS list and
 * returns it as a span.
 */
#include "gui/texts.h"

#include <array>

namespace palmshore {

std::span<const LocalText> all_window_texts() {
#define PALMSHORE_LIST_TEXT(name, english, spanish) texts::name,
    static constexpr std::array table{PALMSHORE_WINDOW_TEXTS(PALMSHORE_LIST_TEXT)};
#undef PALMSHORE_LIST_TEXT
    return table;
}

}  // namespace palmshore
