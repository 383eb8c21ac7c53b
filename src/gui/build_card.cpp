#include "gui/build_card.h"

#include <fmt/format.h>

#include "gui/texts.h"

namespace palmshore {

std::uint64_t days_since_install(std::uint64_t installed_at, std::uint64_t now) {
    if (now < installed_at) return 0;
    return (now - installed_at) / 86400;
}

std::string built_age_text(std::uint64_t days, Language language) {
    if (days == 0) return texts::built_today.in(language);
    if (days == 1) return texts::built_yesterday.in(language);
    return fmt::format("{} {} {}", texts::built_days_before.in(language), days, texts::days_ago.in(language));
}

BuildCard build_card(const State& state, std::uint64_t now, Language language) {
    BuildCard card;
    if (state.image) card.built_from = fmt::format("{} {}", texts::built_from.in(language), *state.image);
    if (state.installed_at) card.age = built_age_text(days_since_install(*state.installed_at, now), language);
    return card;
}

}  // namespace palmshore
