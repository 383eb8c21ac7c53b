// Failures shown as they stand from frame to frame: the banner and the disc screen's card keep
// one text for as long as they are open, so the reading of it is kept rather than redone for
// every frame.
#include <map>
#include <string>
#include <utility>

#include "gui/texts.h"

namespace palmshore {

const std::string& failure_in_window_language(const std::string& english_text) {
    // Frames are drawn on the UI thread alone; a few failures at most are shown in a session,
    // and the whole set is dropped when it grows past that.
    static std::map<std::pair<std::string, std::size_t>, std::string> shown;
    if (shown.size() > 32) shown.clear();
    const Language language = current_language();
    auto key = std::make_pair(english_text, language.index);
    auto found = shown.find(key);
    if (found == shown.end()) found = shown.emplace(std::move(key), render(failure_message(english_text), language)).first;
    return found->second;
}

}  // namespace palmshore
