/*
 * Fills the Ready screen's build card from the saved state, turning the install time and the
 * current time into a whole-day count and then into text in the chosen language.
 */
#include "gui/build_card.h"

#include "gui/texts.h"

namespace palmshore {

std::uint64_t days_since_install(std::uint64_t installed_at, std::uint64_t now) {
    if (now < installed_at) return 0;
    // Whole days of 86400 seconds, rounded down: 86399 seconds gives 0 (built today), and 172800
    // gives 2.
    return (now - installed_at) / 86400;
}

std::string built_age_text(std::uint64_t days, Language language) {
    if (days == 0) return texts::built_today.in(language);
    if (days == 1) return texts::built_yesterday.in(language);
    return render_text("ready.built_days_ago", language, {{"days", days}});
}

BuildCard build_card(const State& state, std::uint64_t now, Language language) {
    BuildCard card;
    if (state.image) card.built_from = render_text("ready.built_from", language, {{"image", *state.image}});
    if (state.installed_at) card.age = built_age_text(days_since_install(*state.installed_at, now), language);
    return card;
}

}  // namespace palmshore
