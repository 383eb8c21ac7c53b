// Reading the window's pixels back: where the main card lies, the colours of the look, and the
// width a line of text must have when the window draws it with an embedded face.
#pragma once

#include <stb_truetype.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/x11_session.h"

namespace palmshore::testing {

// Where the window draws what the tests look at (see the look and the screens).
inline constexpr int content_left = 264, content_top = 58;  // the main card's inner corner
inline constexpr int card_left = 240, card_right = 966;
inline constexpr int english_flag_x = 825, spanish_flag_x = 861, flag_y = 20;

inline constexpr Pixel card_fill{250, 240, 212};
inline constexpr Pixel border{150, 112, 44};
inline constexpr Pixel heading_colour{96, 48, 20};
inline constexpr Pixel primary{76, 166, 62};
inline constexpr Pixel badge_ok{64, 150, 52};
inline constexpr Pixel badge_fail{196, 64, 44};
inline constexpr Pixel normal_button{132, 72, 34};

bool near(Pixel a, Pixel b, int tolerance);
// The pixels of the colour in the main card.
int count_in_card(const Image& image, Pixel colour, int tolerance = 2);
// The main card, which (unlike the beach around it) changes only when the screen does, is the
// same in both pictures.
bool same_card(const Image& a, const Image& b);
// The width of the heading's ink: the pixels of the heading colour in its line.
int heading_width(const Image& image);

// The centre of every button of a colour on the card, left to right, in the topmost line that has
// any: found along the line a few points below each button's top edge, where no label is.
std::vector<std::pair<int, int>> buttons(const Image& image, Pixel colour);

// A line of text laid out with one of the embedded faces (a file of the fallback fonts' folder):
// the width its ink must have on the screen.
class TextFont {
public:
    TextFont(const char* file, float pixels);
    int ink_width(const std::u32string& text) const;

private:
    std::vector<unsigned char> bytes_;
    stbtt_fontinfo font_{};
    float scale_ = 1;
};

}  // namespace palmshore::testing
