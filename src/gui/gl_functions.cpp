/*
 * Looks up each OpenGL entry point through SDL into a Functions table and keeps one table for the
 * module's callers. load fills a caller's table, stopping at the first name SDL cannot find;
 * set_functions copies a filled table into the module's own, which functions() returns. Before
 * set_functions, every pointer functions() gives is null.
 */
#include "gui/gl_functions.h"

#include <SDL.h>

namespace palmshore::gl {
namespace {

Functions loaded{};

template <typename F>
bool look_up(F& function, const char* name) {
    // SDL hands back a void pointer; the cast gives it the member's own type, so one template
    // serves every signature.
    function = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return function != nullptr;
}

}  // namespace

std::optional<std::string> load(Functions& f) {
// The stringised name serves as both symbol and message: PALMSHORE_GL(Clear) looks up "glClear".
// After a failure, `f` keeps the pointers set before it.
#define PALMSHORE_GL(name) \
    if (!look_up(f.name, "gl" #name)) return std::string("the OpenGL function gl" #name " is missing");
    PALMSHORE_GL(GetString)
    PALMSHORE_GL(CreateShader)
    PALMSHORE_GL(ShaderSource)
    PALMSHORE_GL(CompileShader)
    PALMSHORE_GL(GetShaderiv)
    PALMSHORE_GL(GetShaderInfoLog)
    PALMSHORE_GL(DeleteShader)
    PALMSHORE_GL(CreateProgram)
    PALMSHORE_GL(AttachShader)
    PALMSHORE_GL(DetachShader)
    PALMSHORE_GL(LinkProgram)
    PALMSHORE_GL(GetProgramiv)
    PALMSHORE_GL(GetProgramInfoLog)
    PALMSHORE_GL(DeleteProgram)
    PALMSHORE_GL(UseProgram)
    PALMSHORE_GL(GetUniformLocation)
    PALMSHORE_GL(Uniform1f)
    PALMSHORE_GL(Uniform2f)
    PALMSHORE_GL(GenVertexArrays)
    PALMSHORE_GL(BindVertexArray)
    PALMSHORE_GL(DeleteVertexArrays)
    PALMSHORE_GL(DrawArrays)
    PALMSHORE_GL(Viewport)
    PALMSHORE_GL(Scissor)
    PALMSHORE_GL(Enable)
    PALMSHORE_GL(Disable)
    PALMSHORE_GL(GenTextures)
    PALMSHORE_GL(BindTexture)
    PALMSHORE_GL(TexParameteri)
    PALMSHORE_GL(TexImage2D)
    PALMSHORE_GL(DeleteTextures)
    PALMSHORE_GL(PixelStorei)
    PALMSHORE_GL(ReadPixels)
    PALMSHORE_GL(Finish)
    PALMSHORE_GL(ClearColor)
    PALMSHORE_GL(Clear)
#undef PALMSHORE_GL
    return std::nullopt;
}

const Functions& functions() { return loaded; }
void set_functions(const Functions& functions) { loaded = functions; }

}  // namespace palmshore::gl
