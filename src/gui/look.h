// The window's look as data: colours, sizes and text styles in one place, so that every screen
// draws with the same few named values. Colours are (red, green, blue[, alpha]); sizes are in
// points (one point is one pixel at the window's normal scale).
#pragma once

#include <cstdint>

namespace palmshore::look {

struct Colour {
    std::uint8_t r, g, b, a = 255;
    // Packed as the GUI toolkit's 32-bit colour (alpha high, red low).
    constexpr std::uint32_t packed() const {
        return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | std::uint32_t(r);
    }
};

// Text.
inline constexpr Colour body_text{88, 50, 22};
inline constexpr Colour heading_text{96, 48, 20};
inline constexpr Colour brown_note{128, 92, 56};
inline constexpr Colour widget_text{250, 228, 170};
inline constexpr Colour hyperlink{46, 110, 36};
inline constexpr Colour new_version{46, 110, 36};  // the update panel's headline
inline constexpr Colour error_red{196, 64, 44};
inline constexpr Colour white{255, 255, 255};

// Widgets at rest, hovered and pressed; their outline.
inline constexpr Colour widget_rest{132, 72, 34};
inline constexpr Colour widget_hovered{170, 112, 60};
inline constexpr Colour widget_pressed{96, 48, 20};
inline constexpr Colour widget_outline{222, 190, 112};
inline constexpr Colour selection{122, 206, 98};
inline constexpr Colour extreme_background{236, 222, 186};
inline constexpr Colour popup_fill{250, 240, 212};

// Frames.
inline constexpr Colour card_fill{255, 249, 232};
inline constexpr Colour card_outline{226, 196, 136};
inline constexpr Colour red_card_fill{252, 226, 214};
inline constexpr Colour main_card_fill{250, 240, 212};
inline constexpr Colour main_card_outline{222, 190, 112};
inline constexpr Colour shadow{0, 0, 0, 60};
inline constexpr Colour window_border{150, 112, 44};
inline constexpr Colour plain_background{18, 110, 160};  // when the animated background cannot run

// Primary buttons.
inline constexpr Colour primary_fill{76, 166, 62};
inline constexpr Colour primary_disabled{160, 186, 150};
inline constexpr Colour primary_outline{250, 228, 170};
inline constexpr Colour primary_glow{122, 206, 98};

// Status badges and the heart.
inline constexpr Colour badge_ok{64, 150, 52};
inline constexpr Colour badge_warn{214, 140, 30};
inline constexpr Colour badge_fail{196, 64, 44};
inline constexpr Colour heart_pink{236, 72, 153};

// The build screen: the running stage's dot, a stage still to come, and the dark log panel.
inline constexpr Colour stage_current{76, 166, 62};
inline constexpr Colour stage_pending{214, 190, 150};
inline constexpr Colour log_fill{58, 36, 20};
inline constexpr Colour log_text{240, 224, 190};

// Text sizes and the family each style uses.
inline constexpr float heading_size = 28.0f;  // bold
inline constexpr float body_size = 15.5f;     // proportional
inline constexpr float button_size = 15.5f;   // bold
inline constexpr float small_size = 12.5f;    // proportional
inline constexpr float mono_size = 12.5f;     // monospace
inline constexpr float primary_button_size = 18.0f;  // bold

// Every size at which the bold family is drawn somewhere in the window.
inline constexpr float bold_sizes[] = {13.0f, 14.0f, 14.5f, 15.0f, 15.5f, 16.0f, 17.0f, 18.0f, 28.0f};

// Spacing.
inline constexpr float item_spacing_x = 10.0f, item_spacing_y = 8.0f;
inline constexpr float button_padding_x = 16.0f, button_padding_y = 8.0f;
inline constexpr float widget_rounding = 8.0f;
inline constexpr float widget_outline_width = 2.0f;

// Hover texts: their inner margin, and their distance from the control they describe when shown
// for the keyboard's focus.
inline constexpr float hover_padding_x = 9.0f, hover_padding_y = 6.0f;
inline constexpr float hover_gap = 6.0f;

// The space between a screen's content and its action row.
inline constexpr float action_row_gap = 16.0f;

// Cards.
inline constexpr float card_rounding = 10.0f, card_margin = 14.0f, card_outline_width = 1.5f;
inline constexpr float banner_rounding = 8.0f, banner_margin = 10.0f;
inline constexpr float main_card_rounding = 16.0f, main_card_outline_width = 4.0f;
inline constexpr float main_card_margin_x = 24.0f, main_card_margin_y = 18.0f;
inline constexpr float main_card_shadow_offset = 8.0f;

// Primary buttons.
inline constexpr float primary_rounding = 22.0f, primary_outline_width = 3.0f;
inline constexpr float primary_min_width = 170.0f, primary_min_height = 44.0f;

// The window and its frame.
inline constexpr float window_width = 980.0f, window_height = 640.0f;
inline constexpr float window_border_width = 3.0f;
inline constexpr float side_panel_width = 236.0f;
inline constexpr float title_strip_height = 40.0f;

}  // namespace palmshore::look
