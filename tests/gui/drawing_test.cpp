// The drawing side without the launcher program: the fonts against every window text, and the
// beach shader on a real OpenGL context (Mesa under an Xvfb of the test's own).
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "gui/beach_background.h"
#include "gui/fonts.h"
#include "gui/gl_functions.h"
#include "gui/texts.h"
#include "texts/text_table.h"
#include "gui/window_shell.h"
#include "gui/x11_session.h"
#include "support/temp_dir.h"
#include "system_check/scoped_env.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// The texts are valid UTF-8 of the Basic Multilingual Plane: one to three bytes a character.
std::vector<ImWchar> code_points(std::string_view utf8) {
    std::vector<ImWchar> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
        unsigned int c = length == 1 ? byte : length == 2 ? byte & 0x1F : byte & 0x0F;
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(static_cast<ImWchar>(c));
        i += length;
    }
    return points;
}

class Fonts : public ::testing::Test {
protected:
    Fonts() { ImGui::CreateContext(); }
    ~Fonts() override { ImGui::DestroyContext(); }
    ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }
};

TEST_F(Fonts, EveryTextOfEveryLanguageHasItsGlyphsInEveryFamily) {
    const FontSet fonts = load_fonts(atlas(), std::nullopt);
    EXPECT_FALSE(fonts.system_body);
    std::vector<std::pair<const char*, ImFont*>> families{{"body", fonts.body}, {"small", fonts.small}};
    for (const auto& [size, font] : fonts.bold) families.emplace_back("bold", font);
    for (const TextTable& table : text_tables()) {
        for (const auto& [key, text] : table.texts) {
            for (ImWchar c : code_points(text.c_str())) {
                if (c == '\n') continue;  // a line break, not a glyph
                for (const auto& [family, font] : families) {
                    ASSERT_NE(font->FindGlyphNoFallback(c), nullptr)
                        << "U+" << std::hex << c << " of " << key << " in " << table.code << ", " << family << " family";
                }
            }
        }
    }
    // The texts that are the same in both languages, and the paths the window shows.
    // The bold faces draw disc titles and release tags, which may hold them too ("ő", "ł").
    for (const char* fixed : {"Português", "Español", "C:\\Users\\Zoë\\Ĳssel\\Παλμ\\Пальма",
                              "Kőszeg Łódź"})
        for (ImWchar c : code_points(fixed)) {
            EXPECT_NE(fonts.body->FindGlyphNoFallback(c), nullptr) << fixed;
            EXPECT_NE(fonts.mono->FindGlyphNoFallback(c), nullptr) << fixed;
            for (const auto& [size, font] : fonts.bold) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << fixed << " bold " << size;
        }
}

// Characters of other scripts come from the system's fonts (fontconfig finds Debian's WenQuanYi
// Micro Hei for all three) into every family; a character that no font has keeps its box.
TEST_F(Fonts, OtherScriptsAreMergedFromTheSystemsFontsWhenAShownTextNeedsThem) {
    SystemGlyphs glyphs;
    glyphs.note("/home/日本語/中文/한국어/\uE000");
    ASSERT_TRUE(glyphs.look_up()) << "no CJK font found: is fonts-wqy-microhei installed?";
    EXPECT_TRUE(glyphs.missing().contains(U'\uE000'));  // private use: no font has it
    const FontSet fonts = load_fonts(atlas(), std::nullopt, 1.0f, &glyphs);
    for (char32_t c : std::u32string(U"日本語中文한국어")) {
        EXPECT_NE(fonts.body->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        EXPECT_NE(fonts.bold_at(16)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        EXPECT_NE(fonts.mono->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
    }
    EXPECT_EQ(fonts.body->FindGlyphNoFallback(0xE000), nullptr);
    // Noted again, nothing is looked up again.
    glyphs.note("日本語\uE000");
    EXPECT_FALSE(glyphs.look_up());
}

// At twice the scale the glyphs are rasterised at twice the pixels and measured in points.
TEST_F(Fonts, AScaledAtlasMeasuresInPoints) {
    // The second load replaces the first one's fonts: what is compared is measured first.
    const FontSet normal = load_fonts(atlas(), std::nullopt, 1.0f);
    const float size = normal.body->FontSize;
    const float width = normal.body->CalcTextSizeA(normal.body->FontSize, FLT_MAX, 0, "Your disc").x;
    const float glyph_height = normal.body->FindGlyph('W')->Y1 - normal.body->FindGlyph('W')->Y0;
    const FontSet large = load_fonts(atlas(), std::nullopt, 2.0f);
    EXPECT_FLOAT_EQ(large.body->FontSize, size);
    EXPECT_NEAR(large.body->CalcTextSizeA(large.body->FontSize, FLT_MAX, 0, "Your disc").x, width, 1.0f);
    const ImFontGlyph* w = large.body->FindGlyph('W');
    EXPECT_NEAR(w->Y1 - w->Y0, glyph_height, 1.0f);
    // Its texture holds the glyph at twice the pixels.
    EXPECT_NEAR((w->V1 - w->V0) * atlas().TexHeight, 2 * glyph_height, 2.5f);
}

// The Windows fonts folder: Trebuchet when it is there and sound, the compiled-in fonts otherwise,
// and never an abort on a damaged file.
TEST_F(Fonts, SystemFontsAreUsedWhenSoundAndSkippedOtherwise) {
    std::ifstream serif(PALMSHORE_FALLBACK_FONTS "/DejaVuSerif.ttf", std::ios::binary);
    const std::string font{std::istreambuf_iterator<char>(serif), std::istreambuf_iterator<char>()};
    ASSERT_GT(font.size(), 1000u);
    std::string truncated = font.substr(0, font.size() / 2);
    std::string bad_tag = font;
    bad_tag[0] = 'X';
    struct Row {
        const char* name;
        std::optional<std::string> body, bold;
        bool system_body, system_bold;
    };
    const Row rows[] = {
        {"both", font, font, true, true},
        {"body only: bold falls back to it", font, std::nullopt, true, false},
        {"none", std::nullopt, std::nullopt, false, false},
        {"truncated body", truncated, font, false, true},
        {"not a font", std::string("hello"), bad_tag, false, false},
        {"empty", std::string(), std::string(), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        if (row.body) testing::write_text(dir / "trebuc.ttf", *row.body);
        if (row.bold) testing::write_text(dir / "trebucbd.ttf", *row.bold);
        const FontSet fonts = load_fonts(atlas(), dir.path());
        EXPECT_EQ(fonts.system_body, row.system_body);
        EXPECT_EQ(fonts.system_bold, row.system_bold);
        EXPECT_TRUE(atlas().IsBuilt());
        // Whatever the system gave, the window's texts still draw.
        EXPECT_NE(fonts.bold_at(28)->FindGlyphNoFallback(U'¿'), nullptr);
        EXPECT_NE(fonts.body->FindGlyphNoFallback(U'…'), nullptr);
    }
}

// The title strip moves the window from anywhere but its controls.
TEST(TitleStrip, DragsFromTheStripButNotFromItsControls) {
    DragArea area{ImRect(ImVec2(236, 0), ImVec2(980, 40)), {ImRect(ImVec2(936, 7), ImVec2(970, 33))}};
    struct Row {
        float x, y;
        bool drags;
    };
    const Row rows[] = {{500, 20, true}, {236, 0, true}, {950, 20, false}, {950, 36, true},
                        {100, 20, false}, {500, 60, false}, {979, 39, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::pair{row.x, row.y}));
        EXPECT_EQ(area.drags(ImVec2(row.x, row.y)), row.drags);
    }
}

TEST(BeachShader, UsesGlsl140OrEs300AndNothingOlder) {
    struct Row {
        const char* version;
        std::optional<std::string> header;
    };
    const Row rows[] = {
        {"4.50", "#version 140\n"},
        {"1.40 NVIDIA via Cg compiler", "#version 140\n"},
        {"1.4", "#version 140\n"},
        {"1.30", std::nullopt},
        {"1.20", std::nullopt},
        {"OpenGL ES GLSL ES 3.00", "#version 300 es\nprecision mediump float;\n"},
        {"OpenGL ES GLSL ES 3.20 Mesa", "#version 300 es\nprecision mediump float;\n"},
        {"OpenGL ES GLSL ES 1.00", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(BeachBackground::shader_header(row.version), row.header);
    }
}

// A hidden SDL window with the same context the launcher asks for, on an Xvfb of its own.
class GlContext : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("DISPLAY", xvfb.display());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("shader test", 0, 0, width, height, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        gl::Functions functions{};
        ASSERT_EQ(gl::load(functions), std::nullopt);
        gl::set_functions(functions);
    }
    void TearDown() override {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    testing::XvfbServer xvfb;
    testing::ScopedEnv env;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    static constexpr int width = 490, height = 320;
};

TEST_F(GlContext, ABrokenShaderReportsTheCompilersLog) {
    auto broken = BeachBackground::build("#version 140\n", beach_vertex_source(),
                                         "out vec4 out_colour;\nvoid main() { out_colour = vec4(missing, 1.0); }\n");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().rfind("the fragment shader does not compile: ", 0), 0u) << broken.error();
    EXPECT_NE(broken.error().find("missing"), std::string::npos) << broken.error();
}

TEST_F(GlContext, TheBeachHasSkyAboveAndSandBelowAndMoves) {
    auto header = BeachBackground::shader_header(
        reinterpret_cast<const char*>(gl::functions().GetString(gl::shading_language_version)));
    ASSERT_TRUE(header);
    auto painter = BeachBackground::build(*header, beach_vertex_source(), beach_fragment_source());
    ASSERT_TRUE(painter) << painter.error();

    auto frame_at = [&](float time) {
        (*painter)->paint({0, 0, width, height}, time);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
        gl::functions().PixelStorei(gl::pack_alignment, 1);
        gl::functions().ReadPixels(0, 0, width, height, gl::rgba, gl::unsigned_byte, pixels.data());
        return pixels;
    };
    auto pixel = [&](const std::vector<unsigned char>& pixels, int x, int y_from_top) {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y_from_top) * width + x) * 4;
        return std::array<int, 3>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    const auto first = frame_at(1.0f);
    // The sky is blue over red near the top; the dry sand red over blue at the bottom.
    for (int x : {10, width / 2, width - 10}) {
        auto sky = pixel(first, x, 10);
        auto sand = pixel(first, x, height - 5);
        EXPECT_GT(sky[2], sky[0]) << x;
        EXPECT_GT(sand[0], sand[2] + 40) << x;
    }
    // The horizon: 0.14 of the height above the middle, where the sky's gradient meets the sea.
    const int horizon = height / 2 - static_cast<int>(0.14 * height);
    auto above = pixel(first, width / 4, horizon - 6);
    auto below = pixel(first, width / 4, horizon + 12);
    EXPECT_GT(above[0] + above[1] + above[2], below[0] + below[1] + below[2]) << "the far sea is darker than the sky";
    // Not a plain fill, and the surf moves with time.
    const auto later = frame_at(4.0f);
    int changed = 0;
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) changed += pixel(first, x, y) != pixel(later, x, y);
    EXPECT_GT(changed, 100);
}

}  // namespace
}  // namespace palmshore
