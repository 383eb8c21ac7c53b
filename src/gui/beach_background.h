// The animated beach behind the whole window: one shader program that draws one full-screen
// triangle, run through the GUI toolkit's paint callback before everything else is drawn.
//
// Calling sequence: create() once on the UI thread with the window's GL context current; then
// every frame add_paint() to the toolkit's background layer. Without a painter the window fills
// itself with the plain colour of the look instead.
//
// Errors: build() gives the shader compiler's or linker's log; create() writes it to standard
// error as "sea shader: {}" and gives nothing. A context without GLSL 1.40 or GLSL ES 3.00 gives
// nothing and no message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/gl_functions.h"
#include "util/result.h"

struct ImDrawList;

namespace palmshore {

std::string_view beach_vertex_source();
std::string_view beach_fragment_source();

class BeachBackground {
public:
    // The first lines of both shaders for a context whose GL_SHADING_LANGUAGE_VERSION reads
    // `version`: desktop GLSL 1.40 or GLSL ES 3.00 when the context offers it, else nothing.
    static std::optional<std::string> shader_header(std::string_view version);

    [[nodiscard]] static Result<std::shared_ptr<BeachBackground>> build(std::string_view header,
                                                                        std::string_view vertex_source,
                                                                        std::string_view fragment_source);
    static std::shared_ptr<BeachBackground> create();

    ~BeachBackground();
    BeachBackground(const BeachBackground&) = delete;
    BeachBackground& operator=(const BeachBackground&) = delete;

    // An area of the framebuffer in pixels, (x, y) its bottom-left pixel.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Draws the scene into `area` at `time` seconds, leaving out `hole` (which something opaque
    // covers anyway: the fragment stage is the whole cost, and on a processor-only renderer the
    // main card hides two thirds of the window). The scene itself is laid out over the whole
    // area either way. The toolkit's GL state is left as it was, apart from the viewport and
    // scissor box, which the toolkit sets again before it draws on.
    void paint(Area area, float time, std::optional<Area> hole = std::nullopt) const;

private:
    BeachBackground() = default;
    gl::Uint program_ = 0;
    gl::Uint vertex_array_ = 0;
    gl::Int time_ = -1, size_ = -1, origin_ = -1;
};

// Adds the painter's paint call for the whole window to the toolkit's background layer, leaving
// out `hole` (in the toolkit's coordinates) when given. The painter must live until the frame has
// been drawn.
struct BackgroundHole {
    float left, top, right, bottom;
};
void add_background_paint(ImDrawList* list, const BeachBackground& painter, float time,
                          std::optional<BackgroundHole> hole = std::nullopt);

}  // namespace palmshore
