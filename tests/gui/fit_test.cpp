// Every text fits, in every language and at every scale: the real window on an Xvfb display, in
// its test mode that writes each frame's texts with the boxes they must stay inside, walked
// through every screen these tests reach (the disc screen with the update panel, a refused and a
// supported disc, the PC check with a failing and a passing .NET, the build plan, a failed build,
// the ready screen) in English, Spanish, Portuguese and a pseudo-language whose texts are the
// English ones 40 % longer and full of accented letters, at 96 and at 192 dpi. No text may leave
// its card, panel, button or hover box, and no two texts may overlap. The Spanish and Portuguese
// screens at 96 dpi are saved as PNG under the build folder (tests/gui/screens).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "disc/disc_images.h"
#include "gui/shown_texts.h"
#include "gui/window_process.h"
#include "gui/x11_session.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "texts/language.h"
#include "texts/message.h"
#include "texts/text_table.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pseudo-language: letters outside the placeholders get accents, and each text that has
// letters grows by 40 % of its length with accented capitals and small letters.
std::string pseudo_text(const std::string& english) {
    static const std::map<char, const char*> accented{
        {'a', "á"}, {'e', "é"}, {'i', "í"}, {'o', "ö"}, {'u', "ü"}, {'n', "ñ"}, {'c', "ç"},
        {'A', "Á"}, {'E', "É"}, {'I', "Í"}, {'O', "Ö"}, {'U', "Ü"}, {'N', "Ñ"}, {'C', "Ç"}};
    std::string out;
    bool letters = false;
    std::size_t length = 0;
    int depth = 0;
    for (std::size_t i = 0; i < english.size(); ++i) {
        const char c = english[i];
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        letters = letters || (letter && depth == 0);
        auto found = accented.find(c);
        out += depth == 0 && found != accented.end() ? std::string(found->second) : std::string(1, c);
    }
    if (!letters) return english;
    static const char* const padding[] = {"Ŵ", "ë", "Ï", "ø", "Ñ", "à", "Ç", "ü", "É", "ĳ"};
    const std::size_t extra = (length * 2 + 4) / 5;
    out += ' ';
    for (std::size_t i = 1; i < extra; ++i) out += padding[i % 10];
    return out;
}

std::string pseudo_table_json() {
    nlohmann::json texts = nlohmann::json::object();
    for (const auto& [key, text] : text_tables().front().texts) texts[key] = pseudo_text(text);
    return nlohmann::json{{"code", "xx"}, {"name", "Pseudo"}, {"system_language", "xx"}, {"texts", texts}}.dump();
}

using testing::ShownFrame;
using testing::ShownText;

// What does not fit: a text past its box's edges, or over another text of the same screen.
std::vector<std::string> misfits(const ShownFrame& frame) {
    constexpr float slack = 0.5f;
    std::vector<std::string> found;
    std::vector<const ShownText*> shown;
    for (const ShownText& t : frame.texts) {
        // Scrolled out of its panel: not on the screen.
        if (t.kind != "hover" && !t.rect().meets(t.clip, 0)) continue;
        const bool outside = t.x0 < t.box.x0 - slack || t.x1 > t.box.x1 + slack ||
                             t.y0 < t.box.y0 - slack || t.y1 > t.box.y1 + slack;
        if (outside)
            found.push_back(fmt::format("{} \"{}\" in {} at {}..{} leaves its box {}..{}", t.kind, t.text, t.window,
                                        t.x0, t.x1, t.box.x0, t.box.x1));
        if (t.kind == "text" || t.kind == "button") shown.push_back(&t);
    }
    // A text half scrolled out of its panel is drawn only up to the panel's edge, so only that
    // part can be over another text.
    const auto visible = [](const ShownText* t) {
        return testing::ShownBox{std::max(t->x0, t->clip.x0), std::max(t->y0, t->clip.y0), std::min(t->x1, t->clip.x1),
                                 std::min(t->y1, t->clip.y1)};
    };
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (visible(shown[i]).meets(visible(shown[j]), slack))
                found.push_back(fmt::format("\"{}\" and \"{}\" overlap", shown[i]->text, shown[j]->text));
    return found;
}

class Fit : public ::testing::Test {
protected:
    Fit() {
        static const bool added = [] {
            auto table = parse_text_table(pseudo_table_json());
            if (table) add_text_table(std::move(*table));
            return true;
        }();
        (void)added;
        testing::write_text(dir / "pseudo.json", pseudo_table_json());
        fs::create_directories(dir / "bin");
        server.serve("/latest", R"({"tag_name":"v9.9.0","body":"Faster builds.\nFixes.","assets":[]})",
                     "application/json");
    }

    std::map<std::string, std::optional<std::string>> environment(const std::string& code, const fs::path& appdata) {
        return {{"DISPLAY", xvfb.display()},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"HOME", path_text(dir / "user")},
                {"LOCALAPPDATA", path_text(appdata)},
                {"PATH", path_text(dir / "bin") + ":/usr/bin:/bin"},
                {"LANG", "C.UTF-8"},
                {"LC_ALL", std::nullopt},
                {"PALMSHORE_LAUNCHER_LANG", code},
                {"PALMSHORE_LAUNCHER_TEXT_BOXES", path_text(boxes)},
                {"PALMSHORE_LAUNCHER_TEXT_TABLE", path_text(dir / "pseudo.json")},
                {"PALMSHORE_RELEASES_API", server.url("/latest")}};
    }

    void launch(const std::string& code, int dpi, const std::vector<std::string>& arguments, const fs::path& appdata) {
        launcher.reset();
        ASSERT_TRUE(testing::eventually([&] { return x.find_window("Palmshore Native") == 0; }));
        fs::remove(boxes);
        x.set_resources(fmt::format("Xft.dpi:\t{}\n", dpi));
        scale = dpi / 96.0f;
        launcher = std::make_unique<testing::WindowProcess>(PALMSHORE_KNOWN_DISC_LAUNCHER, arguments,
                                                            environment(code, appdata));
        ASSERT_TRUE(testing::eventually([&] {
            window = x.find_window("Palmshore Native");
            return window != 0 && x.geometry(window).mapped;
        }, 60s)) << launcher->error_output();
        x.focus(window);
    }

    // The frame of `screen` that shows `text` (and `also`), once the window has drawn it.
    ShownFrame until(const std::string& screen, const std::string& text, const std::string& also = {}) {
        ShownFrame frame;
        const bool seen = testing::eventually(
            [&] {
                auto read = testing::read_shown_frame(boxes);
                if (!read) return false;
                frame = std::move(*read);
                return frame.screen == screen && frame.has(text) && (also.empty() || frame.has(also));
            },
            60s);
        EXPECT_TRUE(seen) << "\"" << text << "\" on " << screen << " (last: " << frame.screen << ")\n"
                          << launcher->error_output();
        return frame;
    }

    void check(const ShownFrame& frame, const std::string& what) {
        for (const std::string& misfit : misfits(frame)) ADD_FAILURE() << what << ": " << misfit;
    }

    void shoot(const std::string& name) {
        testing::Image image;
        // The texts are written once the frame is shown, but the display may hand back the
        // window's pixels before it has them: a picture that is all black is taken again.
        ASSERT_TRUE(testing::eventually([&] {
            image = x.capture(window);
            return image.width > 0 && std::ranges::any_of(image.rgb, [](std::uint8_t value) { return value > 16; });
        }));
        image.save_png(fs::path(PALMSHORE_SCREENSHOTS) / (name + ".png"));
    }

    void click(const ShownFrame& frame, const std::string& label) {
        const auto button = frame.find("button", label);
        ASSERT_TRUE(button) << label;
        const auto where = x.geometry(window);
        const int cx = where.x + static_cast<int>((button->x0 + button->x1) / 2 * scale);
        const int cy = where.y + static_cast<int>((button->y0 + button->y1) / 2 * scale);
        testing::ProgramOptions options;
        options.env["DISPLAY"] = xvfb.display();
        auto run = testing::run_program("/usr/bin/xdotool",
                                        {"mousemove", "--sync", std::to_string(cx), std::to_string(cy), "click", "1"}, options);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    testing::XvfbServer xvfb{2560, 1600};
    testing::X11Client x{xvfb.display()};
    testing::TempDir dir;
    testing::HttpServer server;
    fs::path boxes = dir / "boxes.txt";
    std::unique_ptr<testing::WindowProcess> launcher;
    unsigned long window = 0;
    float scale = 1.0f;
};

TEST_F(Fit, EveryScreenInEveryLanguageAtBothScalesKeepsItsTextsInTheirBoxes) {
    const fs::path workspace = PALMSHORE_FIXTURE_SOURCE_PACKAGE;
    for (const char* code : {"en", "es", "pt-BR", "xx"}) {
        const Language language = *language_with_code(code);
        auto t = [&](std::string_view key, const std::vector<MessageArg>& args = {}) {
            return render_text(key, language, args);
        };
        for (int dpi : {96, 192}) {
            const std::string name = fmt::format("{}-{}", code, dpi);
            SCOPED_TRACE(name);
            const bool shots = dpi == 96 && (std::string_view(code) == "es" || std::string_view(code) == "pt-BR");
            const fs::path appdata = dir / ("appdata-" + name);
            // A disc of another console, with the offer of a newer launcher above it.
            launch(code, dpi, {"--workspace", path_text(workspace), "--dev-toolchain", path_text(testing::gamecube_iso())},
                   appdata);
            ShownFrame frame = until("disc", t("disc.verdict.not_wii"), t("update.new_version", {{"version", "v9.9.0"}}));
            check(frame, "the refused disc and the update panel");
            if (shots) shoot("fit-disc-unsupported-" + name);

            ASSERT_TRUE(x.drop_files(window, static_cast<int>(600 * scale), static_cast<int>(400 * scale),
                                     {testing::known_wii_iso()}));
            frame = until("disc", t("disc.verdict.supported", {{"title", "Marooned Isle"},
                                                               {"region", MessageList{{"disc.region.europe_pal"}}}}));
            check(frame, "the supported disc");
            if (shots) shoot("fit-disc-supported-" + name);

            click(frame, t("continue_"));
            frame = until("pc", t("pc.dotnet.missing", {{"address", "dotnet.microsoft.com/download"}}));
            check(frame, "the PC check with .NET missing");
            if (shots) shoot("fit-pc-dotnet-missing-" + name);

            testing::write_text(dir / "bin/dotnet",
                                "#!/bin/sh\necho 'Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n");
            fs::permissions(dir / "bin/dotnet", fs::perms::owner_all);
            click(frame, t("check_again"));
            frame = until("pc", t("pc.dotnet.ok", {{"version", "8.0.11"}}));
            check(frame, "the PC check passed");
            fs::remove(dir / "bin/dotnet");

            click(frame, t("continue_"));
            frame = until("plan", t("start"));
            check(frame, "the build plan");
            if (shots) shoot("fit-plan-" + name);

            // The development toolchain is not in the fixture's checkout: the build stops at once.
            click(frame, t("start"));
            frame = until("building", t("build.failed_stage", {{"stage", t("stage.toolchain")}}));
            check(frame, "the failed build");
            if (shots) shoot("fit-build-failed-" + name);

            // An installed game opens on the ready screen, with the update panel under its heading.
            testing::write_text(appdata / "PalmshoreNative/game/PalmshoreNative.exe", "game");
            launch(code, dpi, {}, appdata);
            frame = until("ready", t("ready_to_play"));
            check(frame, "the ready screen");
            if (shots) shoot("fit-ready-" + name);
        }
    }
}

}  // namespace
}  // namespace palmshore
