/*
 * Draws the animated beach background with one GL shader program, fed into the GUI toolkit's draw
 * list as a callback. create reads the context's GLSL version, and shader_header turns it into the
 * shaders' first lines. build then compiles, links and looks up the uniforms, giving a shared
 * painter that owns the program and vertex array until its destructor runs. Each frame,
 * add_background_paint stores a PaintJob in a file-wide slot and queues run_paint, which converts
 * the clip rectangle and optional hole to framebuffer pixels and calls paint. The job holds only a
 * pointer to the painter, so the painter must outlive the frame's drawing.
 */
#include "gui/beach_background.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

namespace palmshore {

namespace {

// "4.60", "1.40 NVIDIA via Cg compiler", "OpenGL ES GLSL ES 3.20": the first number's major and
// minor parts.
std::optional<std::pair<int, int>> version_number(std::string_view text) {
    // Skips leading words such as "OpenGL ES GLSL ES " up to the first digit; text with no digit
    // gives nothing.
    auto digit = text.find_first_of("0123456789");
    if (digit == std::string_view::npos) return std::nullopt;
    text.remove_prefix(digit);
    int major = 0, minor = 0;
    auto [after_major, major_error] = std::from_chars(text.data(), text.data() + text.size(), major);
    // A major number with no dot after it, as in "4" alone, gives nothing.
    if (major_error != std::errc() || after_major == text.data() + text.size() || *after_major != '.')
        return std::nullopt;
    const char* minor_start = after_major + 1;
    auto [after_minor, minor_error] = std::from_chars(minor_start, text.data() + text.size(), minor);
    if (minor_error != std::errc()) return std::nullopt;
    // "1.4" and "1.40" are the same version.
    if (after_minor - minor_start == 1) minor *= 10;
    return std::pair{major, minor};
}

std::string shader_log(gl::Uint object, bool program) {
    const gl::Functions& gl = gl::functions();
    gl::Int length = 0;
    (program ? gl.GetProgramiv : gl.GetShaderiv)(object, gl::info_log_length, &length);
    // At least one byte is allocated so log.data() is valid even when the reported length is 0;
    // the string is cut to what the driver actually wrote afterwards.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    gl::Sizei written = 0;
    (program ? gl.GetProgramInfoLog : gl.GetShaderInfoLog)(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == ' ')) log.pop_back();
    return log.empty() ? "no log" : log;
}

Result<gl::Uint> compile(gl::Enum kind, std::string_view header, std::string_view body) {
    const gl::Functions& gl = gl::functions();
    gl::Uint shader = gl.CreateShader(kind);
    if (shader == 0) return fail("the GL context could not create a shader");
    // Header and body go in as two counted pieces, so neither needs a terminating zero and the
    // header's version line comes first, as GLSL requires.
    const char* parts[] = {header.data(), body.data()};
    const gl::Int lengths[] = {static_cast<gl::Int>(header.size()), static_cast<gl::Int>(body.size())};
    gl.ShaderSource(shader, 2, parts, lengths);
    gl.CompileShader(shader);
    gl::Int compiled = 0;
    gl.GetShaderiv(shader, gl::compile_status, &compiled);
    if (!compiled) {
        std::string log = shader_log(shader, false);
        // The log is read before the shader is deleted, and the failed shader is not left behind.
        gl.DeleteShader(shader);
        return fail(fmt::format("the {} shader does not compile: {}",
                                kind == gl::vertex_shader ? "vertex" : "fragment", log));
    }
    return shader;
}

// One paint per frame: the callback of the frame being drawn points at it. The frame itself holds
// the painter until it has been drawn.
struct PaintJob {
    const BeachBackground* painter = nullptr;
    float time = 0;
    std::optional<BackgroundHole> hole;
};
// Holds the job of the frame last built; assigning a new job frees the previous frame's.
std::unique_ptr<PaintJob> current_job;

void run_paint(const ImDrawList*, const ImDrawCmd* command) {
    const auto* job = static_cast<const PaintJob*>(command->UserCallbackData);
    const ImDrawData* frame = ImGui::GetDrawData();
    // Without a job or a frame to read the display from, nothing is painted.
    if (job == nullptr || frame == nullptr) return;
    // From the toolkit's coordinates (y down) to framebuffer pixels (y up).
    const ImVec2 scale = frame->FramebufferScale;
    const float framebuffer_height = frame->DisplaySize.y * scale.y;
    // With DisplayPos 0, a display 600 high and scale 2, the framebuffer is 1200 rows. A rectangle
    // from top 100 to bottom 300 gives y0 = 1200 - 600 = 600 and y1 = 1200 - 200 = 1000, a height
    // of 400.
    auto to_pixels = [&](float left, float top, float right, float bottom) {
        const int x0 = static_cast<int>((left - frame->DisplayPos.x) * scale.x);
        const int x1 = static_cast<int>((right - frame->DisplayPos.x) * scale.x);
        const int y0 = static_cast<int>(framebuffer_height - (bottom - frame->DisplayPos.y) * scale.y);
        const int y1 = static_cast<int>(framebuffer_height - (top - frame->DisplayPos.y) * scale.y);
        return BeachBackground::Area{x0, y0, x1 - x0, y1 - y0};
    };
    const ImVec4& clip = command->ClipRect;
    std::optional<BeachBackground::Area> hole;
    if (job->hole) hole = to_pixels(job->hole->left, job->hole->top, job->hole->right, job->hole->bottom);
    // The command's clip rectangle becomes the area painted, so the scene fills whatever region
    // the toolkit clipped the callback to.
    job->painter->paint(to_pixels(clip.x, clip.y, clip.z, clip.w), job->time, hole);
}

}  // namespace

std::optional<std::string> BeachBackground::shader_header(std::string_view version) {
    auto number = version_number(version);
    if (!number) return std::nullopt;
    const bool es = version.find("OpenGL ES") != std::string_view::npos;
    if (es) {
        // Pairs compare major first, then minor. ES "3.20" reads (3, 20) and passes (3, 0).
        // Desktop "4.60" passes (1, 40), and "1.30" gives nothing.
        if (*number >= std::pair{3, 0}) return "#version 300 es\nprecision mediump float;\n";
        return std::nullopt;
    }
    if (*number >= std::pair{1, 40}) return "#version 140\n";
    return std::nullopt;
}

Result<std::shared_ptr<BeachBackground>> BeachBackground::build(std::string_view header, std::string_view vertex_source,
                                                                std::string_view fragment_source) {
    const gl::Functions& gl = gl::functions();
    auto vertex = compile(gl::vertex_shader, header, vertex_source);
    if (!vertex) return fail(vertex.error());
    auto fragment = compile(gl::fragment_shader, header, fragment_source);
    if (!fragment) {
        // The vertex shader already compiled is deleted when the fragment shader fails.
        gl.DeleteShader(*vertex);
        return fail(fragment.error());
    }
    // From here the painter owns the program; each later failure return drops it, and the
    // destructor deletes whatever program or vertex array had been created.
    std::shared_ptr<BeachBackground> painter(new BeachBackground());
    painter->program_ = gl.CreateProgram();
    gl.AttachShader(painter->program_, *vertex);
    gl.AttachShader(painter->program_, *fragment);
    gl.LinkProgram(painter->program_);
    gl::Int linked = 0;
    gl.GetProgramiv(painter->program_, gl::link_status, &linked);
    std::string link_log = linked ? std::string() : shader_log(painter->program_, true);
    // The shaders are detached and deleted whether or not linking worked; a linked program keeps
    // its compiled code without them.
    gl.DetachShader(painter->program_, *vertex);
    gl.DetachShader(painter->program_, *fragment);
    gl.DeleteShader(*vertex);
    gl.DeleteShader(*fragment);
    if (!linked) return fail("the shader program does not link: " + link_log);
    gl.GenVertexArrays(1, &painter->vertex_array_);
    if (painter->vertex_array_ == 0) return fail("the GL context could not create a vertex array");
    // A uniform the linked program does not use has location -1, which paint checks before each
    // set.
    painter->time_ = gl.GetUniformLocation(painter->program_, "u_time");
    painter->size_ = gl.GetUniformLocation(painter->program_, "u_size");
    painter->origin_ = gl.GetUniformLocation(painter->program_, "u_origin");
    return painter;
}

std::shared_ptr<BeachBackground> BeachBackground::create() {
    // A null version string is read as empty, which shader_header refuses, so create gives
    // nothing.
    const auto* version = reinterpret_cast<const char*>(gl::functions().GetString(gl::shading_language_version));
    auto header = shader_header(version != nullptr ? version : "");
    if (!header) return nullptr;
    auto painter = build(*header, beach_vertex_source(), beach_fragment_source());
    if (!painter) {
        std::fprintf(stderr, "sea shader: %s\n", painter.error().c_str());
        return nullptr;
    }
    return *painter;
}

BeachBackground::~BeachBackground() {
    const gl::Functions& gl = gl::functions();
    if (vertex_array_ != 0) gl.DeleteVertexArrays(1, &vertex_array_);
    if (program_ != 0) gl.DeleteProgram(program_);
}

void BeachBackground::paint(Area area, float time, std::optional<Area> hole) const {
    const gl::Functions& gl = gl::functions();
    gl.UseProgram(program_);
    if (time_ >= 0) gl.Uniform1f(time_, time);
    if (size_ >= 0) gl.Uniform2f(size_, static_cast<float>(area.width), static_cast<float>(area.height));
    if (origin_ >= 0) gl.Uniform2f(origin_, static_cast<float>(area.x), static_cast<float>(area.y));
    // The vertex array is only bound; no attribute is set on it in this file, and each draw sends
    // three vertices.
    gl.BindVertexArray(vertex_array_);
    // Each band is a viewport of its own, so that the rasteriser only visits its pixels; the
    // scene is laid out by u_origin and u_size over the whole area whatever the viewport.
    auto draw = [&](int x, int y, int width, int height) {
        if (width <= 0 || height <= 0) return;
        gl.Viewport(x, y, width, height);
        gl.Scissor(x, y, width, height);
        gl.DrawArrays(gl::triangles, 0, 3);
    };
    if (!hole) {
        draw(area.x, area.y, area.width, area.height);
        return;
    }
    // The bands around the hole: below it, above it, then left and right of it.
    const int left = std::clamp(hole->x, area.x, area.x + area.width);
    const int right = std::clamp(hole->x + hole->width, left, area.x + area.width);
    const int bottom = std::clamp(hole->y, area.y, area.y + area.height);
    const int top = std::clamp(hole->y + hole->height, bottom, area.y + area.height);
    draw(area.x, area.y, area.width, bottom - area.y);
    draw(area.x, top, area.width, area.y + area.height - top);
    draw(area.x, bottom, left - area.x, top - bottom);
    draw(right, bottom, area.x + area.width - right, top - bottom);
}

void add_background_paint(ImDrawList* list, const BeachBackground& painter, float time,
                          std::optional<BackgroundHole> hole) {
    // The previous frame's job has been drawn by now: frames are built and drawn one at a time.
    current_job = std::make_unique<PaintJob>(PaintJob{&painter, time, hole});
    // The paint callback is followed by the toolkit's reset-render-state callback, so the backend
    // restores its own GL state before drawing the rest of the frame.
    list->AddCallback(run_paint, current_job.get());
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace palmshore
