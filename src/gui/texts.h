// The window's texts without values in them, by the key of their text in the text tables.
//
// A text is picked when it is drawn, so a change of language shows on the next frame. Texts with
// values in them are rendered from their table keys where they are drawn (texts/message.h).
#pragma once

#include <string_view>

#include "gui/language.h"
#include "texts/failure_text.h"
#include "texts/language.h"
#include "texts/message.h"

namespace palmshore {

struct LocalText {
    std::string_view name;

    const char* in(Language language) const { return text_of(name, language); }
    // In the language of the window.
    const char* text() const { return in(current_language()); }
};

// A table text with its values, in the language of the window.
inline std::string window_text(std::string_view key, const std::vector<MessageArg>& args = {}) {
    return render_text(key, current_language(), args);
}
// A message handed up by another part of the launcher, in the language of the window.
inline std::string in_window_language(const Message& message) { return render(message, current_language()); }
// A failure that reached the window as English text (a lower layer's error), in the language of
// the window as far as its sentences are ours.
const std::string& failure_in_window_language(const std::string& english_text);

namespace texts {
inline constexpr LocalText your_disc{"your_disc"};
inline constexpr LocalText your_pc{"your_pc"};
inline constexpr LocalText build{"build"};
inline constexpr LocalText play_step{"play_step"};
inline constexpr LocalText development_toolchain{"development_toolchain"};
inline constexpr LocalText open_data_folder{"open_data_folder"};
inline constexpr LocalText open_data_folder_hover{"open_data_folder_hover"};
inline constexpr LocalText third_party_notices_hover{"third_party_notices_hover"};
inline constexpr LocalText support{"support"};
inline constexpr LocalText buy_cafecito{"buy_cafecito"};
inline constexpr LocalText support_kofi{"support_kofi"};
inline constexpr LocalText minimise{"minimise"};
inline constexpr LocalText close{"close"};
inline constexpr LocalText update_available{"update_available"};
inline constexpr LocalText updating{"updating"};
inline constexpr LocalText available_after_build{"available_after_build"};
inline constexpr LocalText disc_intro{"disc_intro"};
inline constexpr LocalText choose_disc_image{"choose_disc_image"};
inline constexpr LocalText disc_dialog_title{"disc_dialog_title"};
inline constexpr LocalText wii_disc_image_filter{"wii_disc_image_filter"};
inline constexpr LocalText all_files_filter{"all_files_filter"};
inline constexpr LocalText drop_note{"drop_note"};
inline constexpr LocalText reading_disc{"reading_disc"};
inline constexpr LocalText not_a_disc_image{"not_a_disc_image"};
inline constexpr LocalText format{"format"};
inline constexpr LocalText disc_revision{"disc_revision"};
inline constexpr LocalText game_data{"game_data"};
inline constexpr LocalText continue_{"continue_"};
inline constexpr LocalText pc_intro{"pc_intro"};
inline constexpr LocalText data_folder{"data_folder"};
inline constexpr LocalText data_folder_note{"data_folder_note"};
inline constexpr LocalText change_folder{"change_folder"};
inline constexpr LocalText use_other_drive{"use_other_drive"};
inline constexpr LocalText folder_dialog_title{"folder_dialog_title"};
inline constexpr LocalText check_again{"check_again"};
inline constexpr LocalText back{"back"};
inline constexpr LocalText before_first_build{"before_first_build"};
inline constexpr LocalText download_row{"download_row"};
inline constexpr LocalText nothing_to_download{"nothing_to_download"};
inline constexpr LocalText nothing_to_download_dev{"nothing_to_download_dev"};
inline constexpr LocalText time{"time"};
inline constexpr LocalText disk{"disk"};
inline constexpr LocalText your_game{"your_game"};
inline constexpr LocalText your_game_note{"your_game_note"};
inline constexpr LocalText antivirus_tip{"antivirus_tip"};
inline constexpr LocalText start{"start"};
inline constexpr LocalText building_the_game{"building_the_game"};
inline constexpr LocalText done{"done"};
inline constexpr LocalText stopped{"stopped"};
inline constexpr LocalText build_stopped{"build_stopped"};
inline constexpr LocalText cancel{"cancel"};
inline constexpr LocalText more_log_lines{"more_log_lines"};
inline constexpr LocalText retry{"retry"};
inline constexpr LocalText copy_log{"copy_log"};
inline constexpr LocalText copied{"copied"};
inline constexpr LocalText log_not_copied{"log_not_copied"};
inline constexpr LocalText open_log_folder{"open_log_folder"};
inline constexpr LocalText next_run_continues{"next_run_continues"};
inline constexpr LocalText game_is_ready{"game_is_ready"};
inline constexpr LocalText installed_in{"installed_in"};
inline constexpr LocalText play{"play"};
inline constexpr LocalText back_to_start{"back_to_start"};
inline constexpr LocalText ready_to_play{"ready_to_play"};
inline constexpr LocalText game_installed{"game_installed"};
inline constexpr LocalText rebuild_for_fixes{"rebuild_for_fixes"};
inline constexpr LocalText update_the_game{"update_the_game"};
inline constexpr LocalText built_today{"built_today"};
inline constexpr LocalText built_yesterday{"built_yesterday"};
inline constexpr LocalText update_rebuild{"update_rebuild"};
inline constexpr LocalText update_rebuild_hover{"update_rebuild_hover"};
inline constexpr LocalText use_another_disc{"use_another_disc"};
inline constexpr LocalText create_shortcut{"create_shortcut"};
inline constexpr LocalText create_shortcut_hover{"create_shortcut_hover"};
inline constexpr LocalText shortcut_created{"shortcut_created"};
inline constexpr LocalText update{"update"};
inline constexpr LocalText downloading_launcher{"downloading_launcher"};
inline constexpr LocalText update_note{"update_note"};
inline constexpr LocalText open_release_page{"open_release_page"};
inline constexpr LocalText download_release_note{"download_release_note"};
inline constexpr LocalText source_package_missing{"source_package_missing"};
inline constexpr LocalText updating_percent{"updating_percent"};
inline constexpr LocalText launcher_version{"launcher_version"};
inline constexpr LocalText dismiss{"dismiss"};
}  // namespace texts

}  // namespace palmshore
